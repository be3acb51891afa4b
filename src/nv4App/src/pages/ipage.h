#pragma once

#include <QObject>

#include <type_traits>

class AppEnv;

// Base of the screen controllers: QML calls enabled() when a controller's
// screen becomes the current one and disabled() when it stops being so.
class IPage : public QObject
{
    Q_OBJECT
public:
    explicit IPage(const AppEnv *env, QObject *parent = nullptr);
    ~IPage() override;

    const AppEnv *env() const { return m_env; }

public Q_SLOTS:
    virtual void enabled() = 0;
    virtual void disabled() = 0;

protected:
    // The session environment when `Env` is it, else none.
    template<typename Env>
    static const AppEnv *sessionOf(const Env *env)
    {
        if constexpr (std::is_same_v<std::remove_cv_t<Env>, AppEnv>)
            return env;
        else
            return nullptr;
    }

    const AppEnv *m_env;
};
