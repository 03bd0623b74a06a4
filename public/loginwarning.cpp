/*
 * Shows the login windows' themed modal warning and picks the text for a login request that
 * brought no usable reply.
 */
#include "public/loginwarning.h"

#include "base/modalbox.h"
#include "public/theme.h"

namespace {

// The @ names are replaced through Theme::sheet before the sheet reaches the box.
const char kMessageBoxStyle[] =
    "QMessageBox {    background-color: white;    color: black;}"
    "QMessageBox QLabel {    color: black;}"
    "QMessageBox QPushButton {    background-color: @loginBlue;    color: white;    border: none;"
    "    border-radius: 4px;    padding: 6px 12px;    min-width: 60px;}"
    "QMessageBox QPushButton:hover {    background-color: @loginBlueHover;}";

} // namespace

void showLoginWarning(QWidget *parent, const QString &text)
{
    ModalBox::showMessage(parent, QMessageBox::Warning, QStringLiteral("温馨提示"), text,
                          Theme::sheet(QString::fromUtf8(kMessageBoxStyle)));
}

QString loginFailureText(BaseReq::Outcome outcome)
{
    // Every outcome other than NotUnderstood is reported as a failed connection.
    if (outcome == BaseReq::Outcome::NotUnderstood)
        return QStringLiteral("服务器回复无法识别");
    return QStringLiteral("网络连接失败，请稍后重试");
}
