/*
 * Reads a shop's stored naming rule from its JSON text. The text's length is checked before
 * parsing and the field count after it, and only a rule within both limits comes back as Loaded.
 */
#include "designsplit/jobs/fjnamingrule.h"

#include <QJsonDocument>

namespace FJNamingRule {

Reading read(const QString &text)
{
    Reading reading;
    reading.chars = text.size();
    if (text.size() > kMaxChars) {
        reading.verdict = Verdict::TooLong;
        return reading;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Bad JSON, an object or a scalar keeps the default NotArray verdict, with fields still 0.
    if (doc.isNull() || !doc.isArray())
        return reading;
    const QJsonArray rule = doc.array();
    reading.fields = rule.size();
    if (rule.size() > kMaxFields) {
        reading.verdict = Verdict::TooManyFields;
        return reading;
    }
    reading.verdict = Verdict::Loaded;
    reading.rule = rule;
    return reading;
}

} // namespace FJNamingRule
