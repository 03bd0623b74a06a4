/*
 * Gathers the program's shared services behind one K object that is made on first use: startup
 * (translations, the bundled font, a Chinese default locale, the UI scale), opening the start
 * window registered for a launch mode, starting helper programs from the executable's folder with
 * the login data and service host on their command line, saving and loading the login data, and
 * building an order's import folder from the service's values. scale() and scaleText() read
 * g_uiScale, which initApplication() sets from the primary screen, so sizes taken before it use
 * the value g_uiScale had until then. setStartRoad() must register a mode's window before
 * openRoad() or start() can show it. The login data is one QDataStream string, written and read
 * with the same stream version.
 */
#include "base/k.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTranslator>

#include "base/fileops.h"
#include "base/globals.h"
#include "base/modalbox.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "base/orderinfo.h"

Q_LOGGING_CATEGORY(lcK, "velquora.base")

namespace {

// The value without invisible characters, the characters of extra, and
// leading dots (a hidden folder on most systems, and "." or ".." alone).
QString cleanValue(const QString &value, const QString &extra = QString())
{
    QVector<uint> kept;
    const QVector<uint> codePoints = value.toUcs4();
    kept.reserve(codePoints.size());
    for (uint c : codePoints) {
        // extra holds only characters of the basic plane, and QChar can hold no more, so code
        // points from 0x10000 up are never tested against it.
        if (SafeName::isInvisible(c) || (c < 0x10000 && extra.contains(QChar(c))))
            continue;
        kept.append(c);
    }
    // Dots are stripped only after the invisible characters are gone, so a dot hidden behind one
    // of them cannot survive at the front.
    int start = 0;
    while (start < kept.size() && kept.at(start) == '.')
        ++start;
    return QString::fromUcs4(kept.constData() + start, kept.size() - start);
}


} // namespace

K *K::instance()
{
    // A function-local static: made on the first call, with its construction thread-safe under
    // C++11, and shared by every caller after that.
    static K k;
    return &k;
}

void K::initApplication(QApplication &app)
{
    loadFont();

    const QString appDir = QCoreApplication::applicationDirPath();
    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);

    // Both translators are children of app, so they live as long as the application, and one that
    // fails to load is freed with it too.
    auto *qtTranslator = new QTranslator(&app);
    // The copy beside the executable comes first, so a shipped file wins over the one in Qt's
    // translations folder.
    if (qtTranslator->load(QStringLiteral("qt_zh_CN.qm"), appDir)) {
        app.installTranslator(qtTranslator);
        qCDebug(lcK) << "成功从应用程序目录加载 qt_zh_CN.qm";
    } else if (qtTranslator->load(QStringLiteral("qt_zh_CN.qm"), qtDir)) {
        app.installTranslator(qtTranslator);
        qCDebug(lcK) << "成功从系统目录加载 qt_zh_CN.qm";
    } else {
        qCDebug(lcK) << "加载 qt_zh_CN.qm 失败";
        qCDebug(lcK) << "应用程序路径:" << appDir;
        qCDebug(lcK) << "系统翻译路径:" << qtDir;
    }

    auto *baseTranslator = new QTranslator(&app);
    const struct {
        const char *file;
        bool appFolder;
        const char *log;
    } attempts[] = {
        {"qtbase_zh_CN.qm", true, "成功从应用程序目录加载 qtbase_zh_CN.qm"},
        {"qtbase_zh_CN.qm", false, "成功从系统目录加载 qtbase_zh_CN.qm"},
        {"qtbase_zh_TW.qm", true, "成功从应用程序目录加载 qtbase_zh_TW.qm"},
        {"qtbase_zh_TW.qm", false, "成功从系统目录加载 qtbase_zh_TW.qm"},
    };
    bool loaded = false;
    // Tried in the order of attempts, simplified Chinese before traditional and the program's
    // folder before Qt's; the first file that loads is installed and the rest are skipped.
    for (const auto &attempt : attempts) {
        if (baseTranslator->load(QString::fromLatin1(attempt.file), attempt.appFolder ? appDir : qtDir)) {
            app.installTranslator(baseTranslator);
            qCDebug(lcK) << attempt.log;
            loaded = true;
            break;
        }
    }
    if (!loaded)
        qCDebug(lcK) << "加载 qtbase 中文翻译失败";
    // Calendars show month and day names in Chinese like the rest of the
    // program, whatever language the system has.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    // With no primary screen g_uiScale keeps the value it had.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const double logical = screen->logicalDotsPerInch();
        const double physical = screen->physicalDotsPerInch();
        qCDebug(lcK) << "物理DPI" << static_cast<float>(physical);
        qCDebug(lcK) << "逻辑DPI（受系统缩放影响）" << static_cast<float>(logical);
        g_uiScale = scaleFactorFor(logical, physical);
    }
}

void K::loadFont()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/base/fonts/xingyiwensong.ttf"));
    // A font that cannot be added, or names no family, leaves the application's default font in
    // place, with nothing logged.
    if (id == -1)
        return;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return;
    QApplication::setFont(QFont(families.first(), 12));
}

void K::setStartRoad(int mode, const StartRoad &road)
{
    // A later road for the same mode replaces the earlier one.
    m_roads.insert(mode, road);
}

QWidget *K::openRoad(int mode)
{
    // A mode with no road gives a default-constructed StartRoad, which tests false here, so the
    // call logs and returns null instead of calling an empty road.
    const StartRoad road = m_roads.value(mode);
    if (!road) {
        qCWarning(lcK) << "未注册启动窗口:" << mode;
        return nullptr;
    }
    return road();
}

void K::start(int mode)
{
    // Mode 0 opens its window without reading the command line or the saved login data.
    if (mode == 0) {
        openRoad(0);
        return;
    }

    // Handed over by another program: the account comes from the saved
    // login data, not from a login. The prepared service addresses keep the
    // value they were built from; only g_baseUrl follows the argument.
    g_baseUrl = urlHostArgument(QCoreApplication::arguments(), g_baseUrl);
    setAccountValues(loadLoginData(), false);
    // Any mode other than 0 and 1 only sets the host and the account and opens no window.
    if (mode == 1)
        openRoad(1);
}

QString K::urlHostArgument(const QStringList &arguments, const QString &current)
{
    QString value = current;
    // A list holding only the program's own name carries no options, so current is kept.
    if (arguments.size() <= 1)
        return value;
    // The loop goes to the end, so the last "--url-host" wins; one with no value after it is
    // ignored.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--url-host") && i + 1 < arguments.size())
            value = arguments.at(i + 1);
    }
    return value;
}

bool K::launchExternalProgram(const QString &program, const QJsonObject &login, QWidget *parent)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // program is resolved against the executable's folder, not the working directory, so a
    // relative name always means the file shipped beside this program.
    const QString fullPath = QDir(appDir).absoluteFilePath(program);
    qCDebug(lcK) << "尝试启动外部程序:" << fullPath;
    qCDebug(lcK) << "当前应用程序目录:" << appDir;

    const QFileInfo info(fullPath);
    if (!info.exists()) {
        if (parent)
            ModalBox::showMessage(parent, QMessageBox::Warning, QStringLiteral("错误"),
                            QStringLiteral("找不到程序：\n%1\n\n请确保 %2 存在于程序目录中。").arg(fullPath, program));
        else
            qCWarning(lcK) << "程序不存在:" << fullPath;
        return false;
    }
    if (!info.isExecutable()) {
        if (parent)
            ModalBox::showMessage(parent, QMessageBox::Warning, QStringLiteral("权限错误"),
                            QStringLiteral("程序文件不可执行：\n%1\n\n请检查文件权限。").arg(fullPath));
        else
            qCWarning(lcK) << "程序不可执行:" << fullPath;
        return false;
    }

    qCDebug(lcK) << "程序文件信息:";
    qCDebug(lcK) << "  大小:" << info.size() << "字节";
    qCDebug(lcK) << "  可读:" << (info.isReadable() ? "true" : "false");
    qCDebug(lcK) << "  可执行:" << (info.isExecutable() ? "true" : "false");
    qCDebug(lcK) << "  修改时间:" << info.lastModified();

    QStringList arguments;
    if (!login.isEmpty())
        arguments << QStringLiteral("--login-data")
                  << QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact));
    // The host is always passed, so the started program's urlHostArgument() reads the same
    // g_baseUrl this one uses.
    arguments << QStringLiteral("--url-host") << g_baseUrl;
    if (parent)
        arguments << QStringLiteral("--parent-window") << QString::number(parent->winId());

    // No parent: the started program may outlive this one, and a QProcess
    // that is destroyed kills its program.
    auto *process = new QProcess;
    process->setWorkingDirectory(appDir);
    // owner becomes null if the parent widget is destroyed before an error arrives later (a
    // crash), so no message box is given a dead parent; hadParent tells that case from a launch
    // that never had one.
    QPointer<QWidget> owner(parent);
    const bool hadParent = parent != nullptr;
    // Shared between the error handler and the code after waitForStarted(), which both read or set
    // the flag, so a failure reported during the wait is known when the wait returns.
    auto errorReported = std::make_shared<bool>(false);

    // process is the context object of both connections, so they end when deleteLater() frees it.
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, program](int exitCode, QProcess::ExitStatus status) {
                         qCDebug(lcK) << "外部程序结束，程序:" << program << "退出码:" << exitCode << "状态:" << status;
                         process->deleteLater();
                         emit K::instance()->externalProgramEnded(program);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, program, fullPath, owner, hadParent, errorReported](QProcess::ProcessError error) {
                         QString title;
                         QString detail;
                         switch (error) {
                         case QProcess::FailedToStart:
                             title = QStringLiteral("程序启动失败");
                             detail = QStringLiteral("可能的原因：\n1. 缺少必要的DLL文件（如Qt库、Visual C++运行库）\n"
                                                     "2. 需要管理员权限\n3. 程序文件损坏\n4. 防病毒软件阻止执行");
                             break;
                         case QProcess::Crashed:
                             title = QStringLiteral("程序运行时崩溃");
                             detail = QStringLiteral("程序在运行过程中意外终止");
                             break;
                         case QProcess::Timedout:
                             title = QStringLiteral("程序启动超时");
                             detail = QStringLiteral("程序启动时间超过预期");
                             break;
                         default:
                             title = QStringLiteral("未知错误");
                             detail = QStringLiteral("错误代码: %1").arg(int(error));
                             break;
                         }
                         // A time-out is left unmarked because the code after waitForStarted()
                         // words that case itself.
                         if (error != QProcess::Timedout)
                             *errorReported = true;
                         const QString full = QStringLiteral("启动 %1 失败：%2\n\n%3\n\n程序路径：%4")
                                                  .arg(program, title, detail, fullPath);
                         if (hadParent && owner)
                             ModalBox::showMessage(owner, QMessageBox::Critical, QStringLiteral("启动错误"),
                                             QStringLiteral("启动 %1 失败：%2").arg(program, title), QString(), full);
                         else
                             qCCritical(lcK).noquote() << full;
                         qCDebug(lcK) << "外部程序启动错误:" << program << error;
                         process->deleteLater();
                         emit K::instance()->externalProgramEnded(program);
                     });

    qCDebug(lcK) << "启动的应用是:" << program;
    qCDebug(lcK) << "使用绝对路径:" << fullPath;
    qCDebug(lcK) << "工作目录:" << appDir;
    // The login data holds the account's ids, not its password; still it
    // is left out of the log.
    QStringList shown = arguments;
    if (!login.isEmpty())
        shown[1] = QStringLiteral("<登录数据>");
    qCDebug(lcK).noquote() << "传递的参数:" << shown.join(QStringLiteral(", "));

    process->start(fullPath, arguments, QIODevice::ReadWrite);
    // Waits up to 5000 ms; errorOccurred may fire during this wait, before it returns false.
    if (process->waitForStarted(5000)) {
        qCDebug(lcK) << "外部程序启动成功:" << program << "PID:" << process->processId();
        return true;
    }

    const QString text = QStringLiteral("%1 启动超时（5秒），请检查：\n\n1. 程序是否需要管理员权限\n"
                                        "2. 是否缺少必要的运行库（如Visual C++ Redistributable）\n"
                                        "3. 防病毒软件是否阻止了程序运行\n4. 程序文件是否完整\n\n程序路径：%2")
                             .arg(program, fullPath);
    // A program that failed at once has been explained by the error box
    // already; calling that a time-out would send the user the wrong way.
    if (*errorReported)
        qCDebug(lcK).noquote() << text;
    else if (parent)
        ModalBox::showMessage(parent, QMessageBox::Critical, QStringLiteral("启动失败"), text);
    else
        qCCritical(lcK).noquote() << text;
    // Freed later so the handlers still running for this process finish first.
    process->deleteLater();
    return false;
}

float K::scaleFactorFor(double logicalDpi, double physicalDpi)
{
    // a is the logical density against 96 dpi, r the physical density against the logical one, and
    // the larger wins. With logical 96 and physical 110: a is 1.0, r is about 1.146, giving 1.146;
    // with logical 144 and physical 100: a is 1.5, r is about 0.69, giving 1.5.
    const float a = static_cast<float>(logicalDpi / 96.0);
    const float p = static_cast<float>(physicalDpi);
    const float l = static_cast<float>(logicalDpi);
    const float r = p / l;
    float s;
    if (!std::isfinite(r))
        s = a; // a screen reporting zero size gives no physical density
    else
        s = a > r ? a : r;
    // A factor below 1 or not a number, as from a logical density of 0 where a is 0, falls back to
    // 1 so nothing is drawn smaller than its design size.
    if (!std::isfinite(s) || s < 1.0f)
        return 1.0f;
    return s;
}

int K::scaleWith(float factor, int px)
{
    // At a factor of exactly 1 the size still grows by 1.2: 10 px gives 12. Any other factor
    // multiplies and truncates: 10 px at 1.5 gives 15.
    if (factor == 1.0f)
        return static_cast<int>(static_cast<float>(px * 1.2));
    return static_cast<int>(static_cast<float>(px) * factor);
}

int K::scale(int px) const
{
    return scaleWith(g_uiScale, px);
}

QString K::scaleText(int px) const
{
    return QString::number(scale(px));
}

bool K::saveLoginData(const QJsonObject &object, QString *error)
{
    // The folder of the login data: no other user lists it.
    FileOps::makeOwnerOnlyPath(g_dataDir);
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // The done callback does nothing, so only the result and *error reach the caller.
    return writeTextFile(g_dataDir + QStringLiteral("loginData"), text, [](QMap<QString, QString>) {}, error);
}

bool K::writeTextFile(const QString &path, const QString &text,
                      const std::function<void(QMap<QString, QString>)> &done, QString *error)
{
    qCDebug(lcK) << "写入的路径是:" << path;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The stream version fixes how the QString is laid out, and readTextFile() reads with the
        // same version; changing one without the other makes stored login data unreadable.
        stream.setVersion(QDataStream::Qt_4_4);
        stream << text;
    }
    // The file holds the account's login reply: written atomically and
    // readable by its owner only.
    QString why;
    FileError failure;
    // The third argument makes the file readable by its owner only, as the comment above says.
    const bool written = FileOps::writeAtomically(path, bytes, true, &why, &failure);
    if (!written) {
        qCWarning(lcK) << "无法写入文件:" << path << why;
        // A refusal of the file names it already; every other cause is
        // said of the file here.
        if (error)
            *error = failure.cause == FileError::Cause::Refused ? why
                                                                : why + QStringLiteral(": ") + QDir::toNativeSeparators(path);
    }
    // done is called whether or not the write succeeded, always with an empty map.
    if (done)
        done(QMap<QString, QString>());
    return written;
}

QJsonObject K::loadLoginData()
{
    // An unreadable, empty or non-JSON file gives an empty object, the same as having no login
    // data.
    const QString text = readTextFile(g_dataDir + QStringLiteral("loginData"));
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString K::readTextFile(const QString &path)
{
    QFile file(PathUtil::toFs(path));
    // A missing file reports size 0 too, so both missing and empty files give an empty string
    // without a warning.
    if (file.size() == 0)
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcK) << "无法打开文件读取:" << path << file.errorString();
        return QString();
    }
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_4_4);
    QString text;
    stream >> text;
    return text;
}

QJsonArray K::parseJsonArray(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Any parse error or a document that is not an array gives an empty array, without logging,
    // unlike parseJsonObject().
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return QJsonArray();
    return doc.array();
}

QJsonObject K::parseJsonObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcK) << "JSON 解析错误:" << error.errorString();
        return QJsonObject();
    }
    if (!doc.isObject()) {
        qCWarning(lcK) << "JSON 不是一个对象";
        return QJsonObject();
    }
    return doc.object();
}

QString K::toLocalPath(const QString &path)
{
    return path;
}

QString K::fixSharePath(const QString &host, const QString &path)
{
    qCDebug(lcK) << "提交之前的path: " << path;
    QString result = path;
    // Only a path that starts with "/Volumes/" or "/volumes/" is turned into a UNC path; any other
    // path comes back unchanged. With host "nas", "/Volumes/photos/a" becomes "\\nas\photos\a".
    if (path.startsWith(QLatin1String("/Volumes/")) || path.startsWith(QLatin1String("/volumes/"))) {
        const QString prefix = QStringLiteral("\\\\") + host + QStringLiteral("\\");
        // Replaces every "/Volumes/", and only with that exact case; the lowercase form is handled
        // next, and only at the front, where it is 9 characters long.
        result.replace(QLatin1String("/Volumes/"), prefix);
        if (result.startsWith(QLatin1String("/volumes/")))
            result.replace(0, 9, prefix);
        result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    qCDebug(lcK) << "提交之后的path: " << result;
    return result;
}

QString K::shareHost(const QString &path, const QString &fallback)
{
    QString p = path.isEmpty() ? fallback : path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // A UNC path split on backslashes gives two empty parts first: "\\nas\photos" gives "", "",
    // "nas", "photos", so the host is part 2. Fewer than three parts means no host.
    const QStringList parts = p.split(QLatin1Char('\\'));
    if (parts.size() < 3)
        return QString();
    return parts.at(2);
}

QString K::sanitizeName(const QString &name)
{
    // A space counts as forbidden as well, so it is dropped from the name like the characters
    // Windows refuses.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>| ");
    return cleanValue(name, forbidden);
}

QString K::buildImportPath(const QMap<QString, QString> &params)
{
    const QString importPath = params.value(QStringLiteral("importPath"));
    // A non-empty importPath wins over the parts below, even when those are present too.
    if (!importPath.isEmpty()) {
        // A whole path from the service is the order's own folder: it is
        // taken as it is or not at all.
        // A name Windows reads as another folder or a device is refused
        // too: the program runs there.
        if (PathUtil::hasDotComponent(importPath) || SafeName::hasInvisible(importPath)
            || SafeName::pathFault(importPath)) {
            qCWarning(lcK) << "导入路径含有非法的目录名:" << importPath;
            return QString();
        }
        return importPath;
    }

    const QString root = params.value(QStringLiteral("importPublicPath"));
    // The root must be absolute, since the date and order folders are placed under it.
    if (!PathUtil::isAbsolute(root) || PathUtil::hasDotComponent(root) || SafeName::hasInvisible(root)
        || SafeName::pathFault(root)) {
        qCWarning(lcK) << "公共导入路径无效:" << root;
        return QString();
    }
    // Each value loses its invisible characters and leading dots before it is checked, so the
    // checks below see what ends up in the path.
    const QString year = cleanValue(params.value(QStringLiteral("shotdate_year")));
    const QString month = cleanValue(params.value(QStringLiteral("shotdate_month")));
    const QString day = cleanValue(params.value(QStringLiteral("shotdate_day")));
    const QString orderNumber = cleanValue(params.value(QStringLiteral("orderNumber")));
    const QString photoNum = cleanValue(params.value(QStringLiteral("photoNum")));
    // Each date part is one folder and the order number and service count
    // form the last one: none of them may add or climb folders.
    for (const QString &part : {year, month, day}) {
        if (!PathUtil::isPlainName(part) || SafeName::nameFault(part) != SafeName::Fault::None) {
            qCWarning(lcK) << "导入路径含有非法的目录名:" << part;
            return QString();
        }
    }
    // Order number and count are only checked for separators here; the folder name they form
    // passes through SafeName::clean() below.
    for (const QString &part : {orderNumber, photoNum}) {
        if (part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\'))) {
            qCWarning(lcK) << "导入路径含有非法的目录名:" << part;
            return QString();
        }
    }

    QString m = sanitizeName(params.value(QStringLiteral("mname")));
    QString w = sanitizeName(params.value(QStringLiteral("wname")));
    // The underscore is added only to a name that is left after cleaning, so an empty name leaves
    // no stray underscore: order "A12", count "3", names "m" and "w" give the folder "A12-3_m_w",
    // with no names just "A12-3".
    if (!m.isEmpty())
        m.prepend(QLatin1Char('_'));
    if (!w.isEmpty())
        w.prepend(QLatin1Char('_'));

    // Concatenated, not chained arg(): a value holding "%2" must stay as it is.
    // The order's own folder name holds nothing Windows refuses in a name
    // and names no device.
    const QString sep = QStringLiteral("\\");
    const QString folder = SafeName::clean(orderNumber + QLatin1Char('-') + photoNum + m + w);
    const QString relative = year + sep + month + sep + day + sep + folder;
    // The date folders and the order folder are joined with backslashes and resolved under the
    // root in the file system's own form.
    return QDir(PathUtil::toFs(root)).absoluteFilePath(relative);
}

QString K::buildImportPath(const OrderInfo &order)
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("importPath"), order.importPath);
    params.insert(QStringLiteral("importPublicPath"), order.publicImportPath);
    params.insert(QStringLiteral("shotdate_year"), order.shotdate_year);
    params.insert(QStringLiteral("shotdate_month"), order.shotdate_month);
    params.insert(QStringLiteral("shotdate_day"), order.shotdate_day);
    // The service's orderpayforkey and servicetimes serve as the order number and count that form
    // the last folder's name.
    params.insert(QStringLiteral("orderNumber"), order.orderpayforkey);
    params.insert(QStringLiteral("photoNum"), order.servicetimes);
    params.insert(QStringLiteral("mname"), order.mname);
    params.insert(QStringLiteral("wname"), order.wname);
    return buildImportPath(params);
}

QMap<QString, QString> K::makeThumbnail(const QString &filepath, const QString &outpath, int width, int height)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
    QMap<QString, QString> result;
    result.insert(QStringLiteral("code"), QStringLiteral("2"));
    result.insert(QStringLiteral("filepath"), filepath);
    result.insert(QStringLiteral("outpath"), outpath);
    return result;
}

QString K::todayString()
{
    const QDate d = QDate::currentDate();
    // Built from the date's numbers, zero-padded to year-month-day, so the Chinese default locale
    // set in initApplication() takes no part in the text.
    return QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-')
        + QString::number(d.month()).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-')
        + QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
}
