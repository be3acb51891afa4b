#pragma once

#include <string_view>

// One named, typed value of the classic interface, and the interface that
// hears about its writes.
namespace tarnek {

// Receives the reports of the properties it is given to. Properties are
// never deleted through it.
class PropertyNotificator
{
public:
    // A setter changed the named property's value.
    virtual void propertyChanged(std::string_view name) = 0;
    // A setter was called for the named property (changed or not).
    virtual void propertyWritten(std::string_view name) = 0;
    // Whether the named property counts as written: a getter answers the
    // value when it does, the default otherwise.
    virtual bool isPropertyWritten(std::string_view name) = 0;

protected:
    ~PropertyNotificator() = default;
};

} // namespace tarnek

namespace kkt_driver {

template<class T>
class Property
{
public:
    using value_type = T;

    // `name` must outlive the property (the names are literals).
    Property(std::string_view name, tarnek::PropertyNotificator *notificator, const T &defaultValue)
        : m_name(name)
        , m_notificator(notificator)
        , m_value(defaultValue)
        , m_default(defaultValue)
    {
    }
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;

    std::string_view name() const { return m_name; }
    const T &defaultValue() const { return m_default; }

    // The value, or the default while the notificator says the property was
    // not written.
    T get() const { return m_notificator->isPropertyWritten(m_name) ? m_value : m_default; }

    // Replaces the value when it differs (a NaN always differs) and reports
    // the write.
    void set(const T &value)
    {
        if (!(value == m_value))
            m_value = value;
        m_notificator->propertyWritten(m_name);
    }

    // As set(), and reports a change before the write.
    void setNotify(const T &value)
    {
        if (!(value == m_value)) {
            m_value = value;
            m_notificator->propertyChanged(m_name);
        }
        m_notificator->propertyWritten(m_name);
    }

private:
    std::string_view m_name;
    tarnek::PropertyNotificator *m_notificator;
    T m_value;
    T m_default;
};

} // namespace kkt_driver
