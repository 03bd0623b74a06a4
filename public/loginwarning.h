#pragma once

#include <QString>

#include "base/basereq.h"

class QWidget;

// The warning box of the login windows: "温馨提示", the text, one OK button,
// white with a blue button. Runs modally through ModalBox.
void showLoginWarning(QWidget *parent, const QString &text);

// What a login window says when the login request brought no answer:
// whether the line failed or the service answered with something that is
// not a JSON object (a proxy's page, a server error page sent as 200).
QString loginFailureText(BaseReq::Outcome outcome);
