/*
 * Replaces secret values with a fixed mark, picking them by the name of their key. For structured
 * data isSecretKey() decides, and the masked() overloads call one another down through nested
 * objects, maps and arrays, building copies. maskedText() handles flat text with one regular
 * expression made from the same two key lists. The camel-case endings in keyAlternation() are
 * written out separately, so a new suffix has to be added there too.
 */
#include "secretmask.h"

#include <QRegularExpression>

namespace SecretMask {

const QStringList &secretKeys()
{
    static const QStringList keys{
        QStringLiteral("code"),      QStringLiteral("pin"),         QStringLiteral("pin_code"),
        QStringLiteral("password"),  QStringLiteral("token"),       QStringLiteral("private_key"),
        QStringLiteral("x-api-key"), QStringLiteral("api_key"),     QStringLiteral("authkey"),
        QStringLiteral("secret"),
    };
    return keys;
}

const QStringList &secretKeySuffixes()
{
    static const QStringList suffixes{
        QStringLiteral("password"),
        QStringLiteral("token"),
        QStringLiteral("secret"),
        QStringLiteral("private_key"),
        QStringLiteral("privatekey"),
    };
    return suffixes;
}

bool isSecretKey(QStringView key)
{
    for (const QString &k : secretKeys()) {
        if (key.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QString &suffix : secretKeySuffixes()) {
        const qsizetype start = key.size() - suffix.size();
        // At least one character must stand before the suffix, as key.at(start - 1) is read next;
        // a bare "token" has start 0 and was already matched as a whole name.
        if (start < 1 || !key.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        // For "wifi_password" start is 13 - 8 = 5 and the character before it is "_", so the key
        // is secret.
        const QChar before = key.at(start - 1);
        // "wifi_password", "x-token", or camel case: "apiToken", "wifiPassword".
        if (before == QLatin1Char('_') || before == QLatin1Char('-'))
            return true;
        // "apiToken" has start 3, an upper-case "T" after a lower-case "i", and is secret;
        // "mytoken" has a lower-case "t" there and is not.
        if (key.at(start).isUpper() && (before.isLower() || before.isDigit()))
            return true;
    }
    return false;
}

QJsonObject masked(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // The test comes before any descent, so an object or array under a secret key is replaced
        // whole.
        if (isSecretKey(it.key()))
            out.insert(it.key(), mask());
        else
            out.insert(it.key(), masked(it.value()));
    }
    return out;
}

QJsonArray masked(const QJsonArray &array)
{
    QJsonArray out;
    for (const QJsonValue &v : array)
        out.append(masked(v));
    return out;
}

// A plain value has no key of its own and comes back unchanged; whether it is hidden was decided
// by the object that holds it.
QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject())
        return masked(value.toObject());
    if (value.isArray())
        return masked(value.toArray());
    return value;
}

QVariantMap masked(const QVariantMap &map)
{
    QVariantMap out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.insert(it.key(), isSecretKey(it.key()) ? QVariant(mask()) : masked(it.value()));
    return out;
}

QVariantList masked(const QVariantList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &v : list)
        out.append(masked(v));
    return out;
}

QVariant masked(const QVariant &value)
{
    // These container types are entered and keep their type, so JSON inside a variant stays JSON;
    // a variant holding anything else is returned as it is.
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return masked(value.toMap());
    case QMetaType::QVariantList:
        return masked(value.toList());
    case QMetaType::QJsonObject:
        return masked(value.toJsonObject());
    case QMetaType::QJsonArray:
        return masked(value.toJsonArray());
    case QMetaType::QJsonValue:
        return masked(value.toJsonValue());
    default:
        return value;
    }
}

namespace {
// The order of the alternatives does not matter: textPattern() wants "=" or ":" after the key, so
// in "pin_code=1" the match of "pin" fails there and "pin_code" is tried.
QString keyAlternation()
{
    QStringList parts;
    // Whole secret names, and names ending in a secret suffix.
    for (const QString &k : secretKeys())
        parts.append(QRegularExpression::escape(k));
    for (const QString &s : secretKeySuffixes())
        parts.append(QStringLiteral("[A-Za-z0-9_-]+[_-]") + QRegularExpression::escape(s));
    // Camel case, compared with case: "apiToken", "wifiPassword", "rsaPrivateKey".
    parts.append(QStringLiteral("[A-Za-z0-9]*[a-z0-9](?-i:Password|Token|Secret|PrivateKey|Private_key)"));
    return parts.join(QLatin1Char('|'));
}

// Compiled on the first call and kept, as the key lists do not change while the program runs.
const QRegularExpression &textPattern()
{
    // key=value and "key": value (the quotes of the key may be escaped, as
    // in a debug-quoted text). The key must not continue a longer word.
    // Groups: 1 prefix up to the value, 2 escaped-quote value body,
    // 3 quoted value body, 4 bare value.
    static const QRegularExpression re(
        QStringLiteral(R"re((?<![A-Za-z0-9_-])((?:\\?")?(?:%1)(?:\\?")?\s*[=:]\s*))re"
                       R"re((?:\\"((?:[^\\]|\\(?!"))*)\\"|"((?:[^"\\]|\\.)*)"|([^\s,;&}\]\)"\\]*)))re")
            .arg(keyAlternation()),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
} // namespace

QString maskedText(const QString &text)
{
    const QRegularExpression &re = textPattern();
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    // Each round copies the text since the last match, then the key with its separator, then the
    // mark: "op=x token=abc, n=1" becomes "op=x token=***, n=1", as a bare value ends at the
    // comma.
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured(1);
        // capturedStart() is -1 for a group that took no part, which tells an empty quoted value
        // from a bare one. The quotes are outside the groups, so they are written again here.
        if (m.capturedStart(2) >= 0)
            out += QStringLiteral("\\\"") + mask() + QStringLiteral("\\\"");
        else if (m.capturedStart(3) >= 0)
            out += QLatin1Char('"') + mask() + QLatin1Char('"');
        else
            out += mask();
        last = m.capturedEnd();
    }
    // The rest after the last match; a text without any secret key passes through here whole.
    out += QStringView(text).mid(last);
    return out;
}

} // namespace SecretMask
