#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include "shared/textexcerpt.h"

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

    // The largest part of a topic that a log record keeps.
    static constexpr qsizetype loggedTopicLimit = 256;

    QString topic() const { return m_topic; }
    QByteArray payload() const { return m_payload; }
    // The topic as a log record names it: a long one is cut short.
    QString loggedTopic() const { return TextExcerpt::of(m_topic, loggedTopicLimit); }
    int qos() const { return m_qos; }
    bool retain() const { return m_retain; }

private:
    QString m_topic;
    QByteArray m_payload;
    int m_qos = 0;
    bool m_retain = false;
};

Q_DECLARE_METATYPE(MqttMessage)
