#pragma once

#include <QObject>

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
    const AppEnv *m_env;
};
