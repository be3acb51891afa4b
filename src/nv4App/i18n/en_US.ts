<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>Main</name>
    <message>
        <source>NEVTORA KITCHEN V4</source>
        <translation>NEVTORA KITCHEN V4</translation>
    </message>
</context>
<context>
    <name>AuthPage</name>
    <message>
        <source>Обновление настроек</source>
        <translation>Updating settings</translation>
    </message>
    <message>
        <source>Обновление пользователей</source>
        <translation>Updating users</translation>
    </message>
    <message>
        <source>Обновление смен</source>
        <translation>Updating shifts</translation>
    </message>
    <message>
        <source>Обновление меню</source>
        <translation>Updating the menu</translation>
    </message>
    <message>
        <source>Обновление цехов</source>
        <translation>Updating kitchen departments</translation>
    </message>
    <message>
        <source>Обновление чеков</source>
        <translation>Updating receipts</translation>
    </message>
    <message>
        <source>Обновление позиций заказов</source>
        <translation>Updating order items</translation>
    </message>
    <message>
        <source>Обновление залов</source>
        <translation>Updating halls</translation>
    </message>
    <message>
        <source>Обновление столов</source>
        <translation>Updating tables</translation>
    </message>
    <message>
        <source>Обновление заказов</source>
        <translation>Updating orders</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Светлая</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Темная</source>
        <translation>Dark</translation>
    </message>
</context>
<context>
    <name>Utils</name>
    <message>
        <source>Гость</source>
        <translation>Guest</translation>
    </message>
    <message>
        <source>Январь</source>
        <translation>January</translation>
    </message>
    <message>
        <source>Февраль</source>
        <translation>February</translation>
    </message>
    <message>
        <source>Март</source>
        <translation>March</translation>
    </message>
    <message>
        <source>Апрель</source>
        <translation>April</translation>
    </message>
    <message>
        <source>Май</source>
        <translation>May</translation>
    </message>
    <message>
        <source>Июнь</source>
        <translation>June</translation>
    </message>
    <message>
        <source>Июль</source>
        <translation>July</translation>
    </message>
    <message>
        <source>Август</source>
        <translation>August</translation>
    </message>
    <message>
        <source>Сентябрь</source>
        <translation>September</translation>
    </message>
    <message>
        <source>Октябрь</source>
        <translation>October</translation>
    </message>
    <message>
        <source>Ноябрь</source>
        <translation>November</translation>
    </message>
    <message>
        <source>Декабрь</source>
        <translation>December</translation>
    </message>
</context>
<context>
    <name>IPage</name>
    <message>
        <source>Техническая поддержка</source>
        <translation>Technical support</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
</context>
</TS>
