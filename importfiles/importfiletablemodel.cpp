/*
 * A Qt table model lists import files, one row each, with columns for file name, status text, a
 * retry label and the target folder. The rows live in m_files. setFiles and clear reset the whole
 * view, and addFile appends a single row. updateFileStatus changes one row's status and message in
 * place. data derives each row's text, tooltip, alignment and status colour from that file;
 * UserRole gives the raw status.
 */
#include "importfiles/importfiletablemodel.h"

#include <QColor>

#include "public/theme.h"

ImportFileTableModel::ImportFileTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , headers({QStringLiteral("文件名"), QStringLiteral("导入状态"), QStringLiteral("操作"), QStringLiteral("导入路径")})
{
}

ImportFileTableModel::~ImportFileTableModel() = default;

int ImportFileTableModel::rowCount(const QModelIndex &) const
{
    return m_files.size();
}

int ImportFileTableModel::columnCount(const QModelIndex &) const
{
    return headers.size();
}

QVariant ImportFileTableModel::data(const QModelIndex &index, int role) const
{
    // Rows past the list's end give an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= m_files.size())
        return QVariant();
    const ImportFile &file = m_files.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case 0:
            return file.fileName();
        case 1: {
            // A state the records do not know has no text.
            const QString text = ImportRecords::statusText(file);
            return text.isNull() ? QVariant() : QVariant(text);
        }
        case 2:
            // The action column reads "retry" only for statuses ImportRecords::mayRetry accepts,
            // and is an empty string otherwise.
            return ImportRecords::mayRetry(file.status) ? QStringLiteral("retry") : QString();
        case 3:
            return file.targetDir;
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // Every text column may be narrower than its texts.
        if (column == 0 || column == 1 || column == 3)
            return data(index, Qt::DisplayRole);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == 1 || column == 2)
            return int(Qt::AlignCenter);
        return QVariant();
    case Qt::ForegroundRole:
        if (column != 1)
            return QVariant();
        // Failed and WantedAgain share the failure colour; other statuses keep the view's default
        // colour.
        switch (file.status) {
        case Waiting:
            return Theme::textFaint.color();
        case Succeeded:
            return Theme::importDone.color();
        case Failed:
        case WantedAgain:
            return Theme::importFailed.color();
        default:
            return QVariant();
        }
    case Qt::UserRole:
        // The raw status number, so callers need not parse the status text.
        return file.status;
    default:
        return QVariant();
    }
}

QVariant ImportFileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return QVariant();
}

ImportFile ImportFileTableModel::fileAt(int row) const
{
    // An out-of-range row gives a default-constructed ImportFile, not a failure.
    if (row < 0 || row >= m_files.size())
        return ImportFile();
    return m_files.at(row);
}

void ImportFileTableModel::clear()
{
    beginResetModel();
    m_files.clear();
    endResetModel();
}

void ImportFileTableModel::setFiles(const QList<ImportFile> &files)
{
    beginResetModel();
    m_files = files;
    endResetModel();
}

void ImportFileTableModel::addFile(const ImportFile &file)
{
    // First and last are both the current size, so exactly one row is inserted at the end: with 3
    // files it becomes row 3.
    beginInsertRows(QModelIndex(), m_files.size(), m_files.size());
    m_files.append(file);
    endInsertRows();
}

void ImportFileTableModel::updateFileStatus(int row, int status, const QString &message)
{
    if (row < 0 || row >= m_files.size())
        return;
    m_files[row].status = status;
    m_files[row].message = message;
    // Only columns 1 and 2 depend on the file's state; the name and path cells stay as they were.
    emit dataChanged(index(row, 1), index(row, 2));
}
