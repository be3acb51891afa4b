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
</TS>
