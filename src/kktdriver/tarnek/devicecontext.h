#pragma once

#include "tarnek/deviceproperties.h"
#include "tarnek/fdosenderservice.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The abstract device object: what the library holds of one register. It
// keeps the connection's settings (password in force, reconnection, three
// stored settings) and offers the register-level operations.
namespace tarnek {

class DeviceContext
{
public:
    static constexpr std::uint8_t kOperatorPasswordType = 1;
    static constexpr std::uint8_t kSysAdminPasswordType = 30;

    DeviceContext(std::uint8_t passwordType, bool reconnectAllowed, std::uint64_t u64Setting,
                  std::uint32_t intSetting1, std::uint8_t intSetting2, std::uint32_t operatorPassword,
                  std::uint32_t sysAdminPassword, std::uint32_t type0Password);
    DeviceContext(const DeviceContext &) = delete;
    DeviceContext &operator=(const DeviceContext &) = delete;

    virtual std::uint64_t readTable8Field1() = 0;
    virtual std::string operatorName() = 0;
    virtual void setOperatorName(const std::string &text) = 0;
    virtual std::string sysAdminName() = 0;
    virtual void setSysAdminName(const std::string &text) = 0;
    virtual bool checkState(int kind) = 0;
    virtual std::uint8_t passwordType() const;
    virtual void setPasswordType(std::uint8_t type);
    virtual std::uint32_t currentPassword() const;
    virtual std::string currentOperatorName();
    virtual bool reconnectAllowed() const;
    virtual void setReconnectAllowed(bool allowed);
    virtual std::uint64_t u64Setting() const;
    virtual void setU64Setting(std::uint64_t value);
    virtual std::uint32_t intSetting1() const;
    virtual void setIntSetting1(std::uint32_t value);
    virtual std::uint8_t intSetting2() const;
    virtual void setIntSetting2(std::uint8_t value);
    virtual std::string paymentTypeName(std::uint8_t n) = 0;
    virtual void setPaymentTypeName(std::uint8_t n, const std::string &text) = 0;
    virtual std::string taxName(std::uint8_t n) = 0;
    virtual void setTaxName(std::uint8_t n, const std::string &text) = 0;
    virtual std::uint64_t taxRate(std::uint8_t n) = 0;
    virtual void setTaxRate(std::uint8_t n, std::uint16_t rate) = 0;
    virtual std::uint8_t kind() const = 0;
    virtual void noOperation() = 0;
    // Loads the properties when they are not yet loaded.
    virtual DeviceProperties &deviceProperties() = 0;
    virtual bool startFdoSender(int intervalSeconds) = 0;
    virtual void stopFdoSender() = 0;
    virtual void setFdoSenderConfig(const FdoSenderConfig &config) = 0;
    virtual FdoSenderConfig fdoSenderConfig() const = 0;
    virtual std::string errorDescription(int code) = 0;
    virtual void applyPassword() = 0;
    virtual ~DeviceContext();

    // The properties as loaded so far, without loading anything: for code
    // that runs under the device lock.
    virtual const DeviceProperties &cachedProperties() const = 0;

    std::uint32_t passwordFor(std::uint8_t type) const;
    std::uint32_t operatorPassword() const { return m_operatorPassword; }
    std::uint32_t sysAdminPassword() const { return m_sysAdminPassword; }
    std::uint32_t type0Password() const { return m_type0Password; }
    void setOperatorPassword(std::uint32_t password);
    void setSysAdminPassword(std::uint32_t password);
    // Bytes still free for a command of which `written` bytes (its code
    // included) are built: the model's maximum command length when above 255,
    // else 254, less `written`. Reads the properties only once their model
    // parameters are loaded (254 until then); never loads them.
    // (Inline: the command serialisers use it without the device's code.)
    int freeCommandSpace(std::size_t written) const
    {
        const auto &properties = cachedProperties();
        int limit = 254;
        if ((properties.partsLoaded() & DeviceProperties::kModelParameters) && properties.maxCmdLength() > 255)
            limit = properties.maxCmdLength();
        return limit - static_cast<int>(written);
    }

private:
    std::uint8_t m_passwordType;
    // Read by the sender's thread too.
    std::atomic<bool> m_reconnectAllowed;
    std::uint64_t m_u64Setting;
    std::uint32_t m_intSetting1;
    std::uint8_t m_intSetting2;
    std::uint32_t m_operatorPassword;
    std::uint32_t m_sysAdminPassword;
    std::uint32_t m_type0Password;
};

} // namespace tarnek
