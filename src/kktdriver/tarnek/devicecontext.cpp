#include "tarnek/devicecontext.h"

namespace tarnek {

DeviceContext::DeviceContext(std::uint8_t passwordType, bool reconnectAllowed, std::uint64_t u64Setting,
                             std::uint32_t intSetting1, std::uint8_t intSetting2, std::uint32_t operatorPassword,
                             std::uint32_t sysAdminPassword, std::uint32_t type0Password)
    : m_passwordType(passwordType)
    , m_reconnectAllowed(reconnectAllowed)
    , m_u64Setting(u64Setting)
    , m_intSetting1(intSetting1)
    , m_intSetting2(intSetting2)
    , m_operatorPassword(operatorPassword)
    , m_sysAdminPassword(sysAdminPassword)
    , m_type0Password(type0Password)
{
}

DeviceContext::~DeviceContext() = default;

std::uint8_t DeviceContext::passwordType() const
{
    return m_passwordType;
}

void DeviceContext::setPasswordType(std::uint8_t type)
{
    if (type == m_passwordType)
        return;
    m_passwordType = type;
    applyPassword();
}

std::uint32_t DeviceContext::currentPassword() const
{
    return passwordFor(m_passwordType);
}

std::string DeviceContext::currentOperatorName()
{
    return m_passwordType == kSysAdminPasswordType ? sysAdminName() : operatorName();
}

bool DeviceContext::reconnectAllowed() const
{
    return m_reconnectAllowed;
}

void DeviceContext::setReconnectAllowed(bool allowed)
{
    m_reconnectAllowed = allowed;
}

std::uint64_t DeviceContext::u64Setting() const
{
    return m_u64Setting;
}

void DeviceContext::setU64Setting(std::uint64_t value)
{
    m_u64Setting = value;
}

std::uint32_t DeviceContext::intSetting1() const
{
    return m_intSetting1;
}

void DeviceContext::setIntSetting1(std::uint32_t value)
{
    m_intSetting1 = value;
}

std::uint8_t DeviceContext::intSetting2() const
{
    return m_intSetting2;
}

void DeviceContext::setIntSetting2(std::uint8_t value)
{
    m_intSetting2 = value;
}

std::uint32_t DeviceContext::passwordFor(std::uint8_t type) const
{
    if (type == 0)
        return m_type0Password;
    if (type == kSysAdminPasswordType)
        return m_sysAdminPassword;
    return m_operatorPassword;
}

void DeviceContext::setOperatorPassword(std::uint32_t password)
{
    if (password != m_operatorPassword)
        m_operatorPassword = password;
    applyPassword();
}

void DeviceContext::setSysAdminPassword(std::uint32_t password)
{
    if (password != m_sysAdminPassword)
        m_sysAdminPassword = password;
    applyPassword();
}

} // namespace tarnek
