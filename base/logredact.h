#pragma once

#include <QString>

// The one way an address, a request body or a reply's text is written to a
// log: the values of the secret fields (token, password, pwd), as form
// fields or query items ("token=..."), JSON members ("password": "...") or
// in a URL's percent-encoded form, become "***". A failed download's
// address carries the service's token, and the login body the password.
namespace LogRedact {

QString secrets(const QString &text);

} // namespace LogRedact
