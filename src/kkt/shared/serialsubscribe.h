#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>

namespace KktPrintingShared {

// The one receiver of a port's bytes and error texts.
class ISerialSubscribe
{
public:
    virtual ~ISerialSubscribe() = default;
    virtual void handleRead(const QByteArray &data) = 0;
    virtual void handleError(const QString &message) = 0;
};

// A subscriber of two callbacks; an empty callback does nothing.
class CallbackSerialSubscribe : public ISerialSubscribe
{
public:
    using ReadCallback = std::function<void(const QByteArray &)>;
    using ErrorCallback = std::function<void(const QString &)>;

    CallbackSerialSubscribe(ReadCallback read, ErrorCallback error)
        : m_read(std::move(read))
        , m_error(std::move(error))
    {
    }

    void handleRead(const QByteArray &data) override
    {
        if (m_read)
            m_read(data);
    }
    void handleError(const QString &message) override
    {
        if (m_error)
            m_error(message);
    }

private:
    ReadCallback m_read;
    ErrorCallback m_error;
};

// A subscriber of two member functions of a QObject; once the object is
// destroyed it drops what it receives.
template<typename T>
class SlotSerialSubscribe : public ISerialSubscribe
{
public:
    using ReadHandler = void (T::*)(const QByteArray &);
    using ErrorHandler = void (T::*)(const QString &);

    SlotSerialSubscribe(T *object, ReadHandler read, ErrorHandler error)
        : m_object(object)
        , m_read(read)
        , m_error(error)
    {
    }

    void handleRead(const QByteArray &data) override
    {
        if (m_object && m_read)
            (m_object.data()->*m_read)(data);
    }
    void handleError(const QString &message) override
    {
        if (m_object && m_error)
            (m_object.data()->*m_error)(message);
    }

private:
    QPointer<T> m_object;
    ReadHandler m_read;
    ErrorHandler m_error;
};

} // namespace KktPrintingShared
