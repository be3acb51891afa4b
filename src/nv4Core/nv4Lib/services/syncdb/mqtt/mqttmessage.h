#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One message received from the broker.
class MqttMessage
{
public:
    MqttMessage() = default;
    MqttMessage(QString topic, QByteArray payload, int qos = 0, bool retain = false)
        : m_topic(std::move(topic))
        , m_payload(std::move(payload))
        , m_qos(qos)
        , m_retain(retain)
    {
    }

    QString topic() const { return m_topic; }
    QByteArray payload() const { return m_payload; }
    int qos() const { return m_qos; }
    bool retain() const { return m_retain; }

private:
    QString m_topic;
    QByteArray m_payload;
    int m_qos = 0;
    bool m_retain = false;
};

Q_DECLARE_METATYPE(MqttMessage)
