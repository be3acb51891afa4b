#pragma once

#include <QSoundEffect>
#include <QUrl>

#include "pages/ipage.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"

// Controller of the dish screen: the dish cards, their number, and the
// new-dish sound, played after the refresh that follows a raise of the
// environment's new-item flag. The flag is cleared by whoever receives
// effectPlayed() (the QML-facing core), never here.
class ReceiptItemsPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(SqlReceiptItemsModel *receiptItemsViewModel READ receiptItemsViewModel CONSTANT)
    Q_PROPERTY(int allReceiptItemsCount READ allReceiptItemsCount NOTIFY allReceiptItemsCountChanged)
public:
    template<typename Env>
    explicit ReceiptItemsPage(const Env *env, QObject *parent = nullptr)
        : ReceiptItemsPage(sessionOf(env), KitchenEnv::of(env), parent)
    {
    }
    ~ReceiptItemsPage() override;

    SqlReceiptItemsModel *receiptItemsViewModel();
    int allReceiptItemsCount() const;
    const QSoundEffect *soundEffect() const { return m_effect; }

public Q_SLOTS:
    // Only the modification lists pause while the screen is hidden.
    void enabled() override;
    void disabled() override;

Q_SIGNALS:
    void allReceiptItemsCountChanged();
    void effectPlayed();

private Q_SLOTS:
    void onSqlReceiptItemsModelReset();

private:
    ReceiptItemsPage(const AppEnv *session, KitchenEnv env, QObject *parent);

    const KitchenEnv m_kitchen;
    SqlReceiptItemsModel m_receiptItemsViewModel;
    QUrl m_soundUrl;
    QSoundEffect *m_effect;
};
