#pragma once

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <concepts>
#include <mutex>
#include <type_traits>
#include <utility>

// Observable variables of the session environment.
//
// Each value of the environment sits in a small holder with a changed()
// signal; services, flows and views connect to exactly the variables they
// follow and read the value with value().
//
// Threads: a variable lives in the thread that constructs its owner (the GUI
// thread). It may be read and written from any thread: a lock inside guards
// the value, value() returns a copy, and changed() always reaches receivers
// on the variable's own thread: emitted at once when set() runs there,
// posted to it (one emission per assignment) when set() runs elsewhere.
//
// Equality: EnvVariable<T>::set() assigns and emits only when
// envEquals(held, new) is false. The default rule compares records that
// have toJSON() (the configuration records) by their JSON objects and
// everything else with ==. A record type with its own rule declares an
// overload beside the type, in the type's namespace, so that it is found
// wherever the type is complete:
//
//     inline bool envEquals(const Shift &a, const Shift &b)
//     { return a.uuid == b.uuid && a.updated_at == b.updated_at; }

// Base of the variables: carries the changed() signal.
class PrivateEnvVariable : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void changed();

protected:
    // Emits changed() on the variable's thread: at once when called there,
    // queued otherwise (dropped if the variable is destroyed first).
    void announce();
};

namespace envvariable_detail {
template<typename T>
concept HasToJSON = requires(const T &value) {
    { value.toJSON() } -> std::convertible_to<QJsonObject>;
};

template<typename T>
concept EqualityComparable = requires(const T &a, const T &b) {
    { a == b } -> std::convertible_to<bool>;
};
} // namespace envvariable_detail

// The default equality of the variables: by toJSON() where a record has it,
// by value otherwise.
template<typename T>
bool envEquals(const T &a, const T &b)
{
    if constexpr (envvariable_detail::HasToJSON<T>) {
        return a.toJSON() == b.toJSON();
    } else {
        static_assert(envvariable_detail::EqualityComparable<T>,
                      "EnvVariable<T>: declare envEquals(const T&, const T&) beside T");
        return a == b;
    }
}

// A writable variable.
template<typename T>
class EnvVariable : public PrivateEnvVariable
{
public:
    explicit EnvVariable(T initial = T{})
        : m_value(std::move(initial))
    {
    }

    // A copy of the held value.
    T value() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

    // Assigns `v` and emits changed() once, unless envEquals finds it equal
    // to the held value (which then keeps every field).
    virtual void set(const T &v)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (envEquals(m_value, v))
                return;
            m_value = v;
        }
        announce();
    }

    // Assigns `v` and returns the value it replaced, in one step under the
    // lock, so that no write from another thread falls in between (a flag
    // tested and cleared). Emits changed() once unless they were equal.
    T exchange(const T &v)
    {
        T previous;
        bool differs = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            previous = m_value;
            differs = !envEquals(m_value, v);
            if (differs)
                m_value = v;
        }
        if (differs)
            announce();
        return previous;
    }

    // When `accept` holds for the held value, assigns `v` whatever envEquals
    // says (so that every field follows a stored row), in one step under the
    // lock; emits changed() once when envEquals finds them different.
    // Answers whether `v` was assigned.
    template<typename Accept>
    bool replaceIf(Accept accept, const T &v)
    {
        bool differs = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!accept(static_cast<const T &>(m_value)))
                return false;
            differs = !envEquals(m_value, v);
            m_value = v;
        }
        if (differs)
            announce();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

// A variable whose writes are ignored once it has been locked. While
// unlocked every write assigns and emits, also an equal one.
template<typename T = QString>
class LockEnvVariable : public PrivateEnvVariable
{
public:
    explicit LockEnvVariable(T initial = T{})
        : m_value(std::move(initial))
    {
    }

    T value() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

    virtual void set(const T &v)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (locked.load())
                return;
            m_value = v;
        }
        announce();
    }

    // Raised by the owner's collaborators; nothing lowers it.
    std::atomic<bool> locked{false};

private:
    mutable std::mutex m_mutex;
    T m_value;
};

// A variable fixed at construction; it never emits changed().
template<typename T = QString>
class ConstEnvVariable : public PrivateEnvVariable
{
public:
    explicit ConstEnvVariable(T value = T{})
        : m_value(std::move(value))
    {
    }

    T value() const { return m_value; }

private:
    const T m_value;
};
