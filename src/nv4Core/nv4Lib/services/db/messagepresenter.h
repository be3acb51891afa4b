#pragma once

#include <QString>

// Shows a message that the user has to acknowledge before the program goes
// on. Services report fatal start-up errors through it; tests put their own
// in its place.
class IMessagePresenter
{
public:
    virtual ~IMessagePresenter() = default;

    // A critical message with a single OK button; returns once it is closed.
    virtual void critical(const QString &title, const QString &text) = 0;
};

// The real presenter: a modal critical QMessageBox without parent.
class MessageBoxPresenter : public IMessagePresenter
{
public:
    void critical(const QString &title, const QString &text) override;
};
