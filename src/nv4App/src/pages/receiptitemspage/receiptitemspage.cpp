/*
 * Connects the dish model to the screen: whatever way the model reports a change, one slot plays
 * the new-dish sound if it is due and announces the count. Showing and hiding the page switches
 * the modification lists on and off through the model, while the dish rows themselves are not
 * switched here.
 */
#include "receiptitemspage.h"

#include "appcore/appenv.h"

ReceiptItemsPage::ReceiptItemsPage(AppEnv *env, QObject *parent)
    : IPage(env, parent)
    , m_writableEnv(env)
    , m_receiptItemsViewModel(env)
    , m_soundUrl(QStringLiteral("qrc:/sounds/new_item_sound.wav"))
    , m_effect(new QSoundEffect())
{
    m_effect->setSource(m_soundUrl);
    m_effect->setVolume(1.0);
    connect(&m_receiptItemsViewModel, &QAbstractItemModel::rowsInserted, this,
            &ReceiptItemsPage::onSqlReceiptItemsModelReset);
    connect(&m_receiptItemsViewModel, &QAbstractItemModel::rowsRemoved, this,
            &ReceiptItemsPage::onSqlReceiptItemsModelReset);
    connect(&m_receiptItemsViewModel, &QAbstractItemModel::modelReset, this,
            &ReceiptItemsPage::onSqlReceiptItemsModelReset);
    connect(&m_receiptItemsViewModel, &QAbstractItemModel::dataChanged, this,
            &ReceiptItemsPage::onSqlReceiptItemsModelReset);
}

ReceiptItemsPage::~ReceiptItemsPage()
{
    // The effect was created without a parent, so nothing else deletes it.
    delete m_effect;
}

SqlReceiptItemsModel *ReceiptItemsPage::receiptItemsViewModel()
{
    return &m_receiptItemsViewModel;
}

int ReceiptItemsPage::allReceiptItemsCount() const
{
    return m_receiptItemsViewModel.rowCount();
}

void ReceiptItemsPage::enabled()
{
    m_receiptItemsViewModel.childrenModelEnable();
}

void ReceiptItemsPage::disabled()
{
    m_receiptItemsViewModel.childrenModelDisable();
}

void ReceiptItemsPage::onSqlReceiptItemsModelReset()
{
    // Taken and cleared in one step: a raise after this refresh's read
    // stays up for the next one.
    if (m_writableEnv->newItem.exchange(false)) {
        m_effect->play();
        Q_EMIT effectPlayed();
    }
    // Sent on each call, even for dataChanged, where the number of rows stays the same.
    Q_EMIT allReceiptItemsCountChanged();
}
