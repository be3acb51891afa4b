#pragma once

#include "kkt/device/basesettings.h"

class LegalEntityModel;
class UserModel;

namespace Kkt {

// The register editor of the settings page: the legal entities and users of
// the terminal as the choices of "legal_entity_id" and "fiscal_user_id", and
// the loading of a new register's defaults or of a listed register.
class KktSettings : public BaseSettings
{
    Q_OBJECT
public:
    KktSettings(LegalEntityModel *legalEntities, UserModel *users, QObject *parent = nullptr);

    void loadLegalEntities() override;
    void loadUsers() override;
    // Whether the terminal's legal entities hold `id`.
    bool hasLegalEntity(int id) const override;

public Q_SLOTS:
    void load(const Kkt::IDevice *device) override;
    void load() override;

private:
    LegalEntityModel *m_legalEntities;
    UserModel *m_users;
};

} // namespace Kkt
