#include "receiptitemspage.h"

ReceiptItemsPage::ReceiptItemsPage(const AppEnv *session, KitchenEnv env, QObject *parent)
    : IPage(session, parent)
    , m_kitchen(env)
    , m_receiptItemsViewModel(std::move(env))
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
    if (m_kitchen.newItem() && m_kitchen.newItem()->value()) {
        m_effect->play();
        Q_EMIT effectPlayed();
    }
    Q_EMIT allReceiptItemsCountChanged();
}
