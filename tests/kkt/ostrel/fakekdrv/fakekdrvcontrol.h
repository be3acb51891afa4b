#pragma once

// The OSTREL tests' hold on the stand-in of the maker's driver library: the
// folder of each variant, its script and its call log.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QString>
#include <QStringList>

namespace fakekdrv {

inline QString folder(const char *variant)
{
    return QStringLiteral(NV_FAKEKDRV_DIR "/") + QLatin1String(variant);
}

// The bytes of the complete stand-in library.
inline QByteArray wholeLibrary()
{
    QFile file(folder("full") + QStringLiteral("/libkdrv10.so"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as "libkdrv10.so" into `target` (a spoilt library).
inline bool writeLibrary(const QString &target, const QByteArray &bytes)
{
    QFile file(target + QStringLiteral("/libkdrv10.so"));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Scripts the stand-in library of `variant` and reads its call log.
class Control
{
public:
    explicit Control(const char *variant = "full")
        : m_library(folder(variant) + QStringLiteral("/libkdrv10.so"))
    {
        m_control = reinterpret_cast<ControlFn>(m_library.resolve("fakekdrv_control"));
    }
    bool ok() const { return m_control != nullptr; }
    void script(const QJsonObject &script)
    {
        m_control(QJsonDocument(QJsonObject{{QStringLiteral("script"), script}}).toJson().constData());
    }
    QStringList log()
    {
        const QJsonArray entries = QJsonDocument::fromJson(m_control("{\"log\":true}")).array();
        QStringList out;
        for (const auto &e : entries)
            out << e.toString();
        return out;
    }
    // The JSON tasks process_json was given since the last script, in order.
    QList<QJsonObject> requests()
    {
        QList<QJsonObject> out;
        for (const auto &e : QJsonDocument::fromJson(m_control("{\"requests\":true}")).array())
            out << e.toObject();
        return out;
    }
    // Lets every call hanging now return.
    void release() { m_control("{\"release\":true}"); }
    // The calls hanging now.
    int hanging() { return QByteArray(m_control("{\"hanging\":true}")).toInt(); }
    int count(const QString &prefix)
    {
        int n = 0;
        for (const QString &e : log())
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    using ControlFn = const char *(*)(const char *);
    QLibrary m_library;
    ControlFn m_control = nullptr;
};

} // namespace fakekdrv
