#pragma once

#include <QSoundEffect>
#include <QUrl>

#include "pages/ipage.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"

// Controller of the dish screen: the dish cards, their number, and the
// new-dish sound, played after the refresh that follows a raise of the
// environment's new-item flag. The refresh takes and clears the flag in one
// step, so that a raise coming meanwhile is kept for the next refresh
// rather than lost; effectPlayed() tells that the sound was played.
class ReceiptItemsPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(SqlReceiptItemsModel *receiptItemsViewModel READ receiptItemsViewModel CONSTANT)
    Q_PROPERTY(int allReceiptItemsCount READ allReceiptItemsCount NOTIFY allReceiptItemsCountChanged)
public:
    // `env` is written too: the page clears its new-item flag.
    explicit ReceiptItemsPage(AppEnv *env, QObject *parent = nullptr);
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
    AppEnv *const m_writableEnv;
    SqlReceiptItemsModel m_receiptItemsViewModel;
    QUrl m_soundUrl;
    QSoundEffect *m_effect;
};
