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
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Экран повара</source>
        <translation>Kitchen screen</translation>
    </message>
    <message>
        <source>Техническая поддержка</source>
        <translation>Technical support</translation>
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
<context>
    <name>DepartamentDelegate</name>
    <message>
        <source>Не готовится</source>
        <translation>Not cooking</translation>
    </message>
    <message>
        <source>Готовится</source>
        <translation>Cooking</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Ready</translation>
    </message>
</context>
<context>
    <name>OrderDelegate</name>
    <message>
        <source>Не готовится</source>
        <translation>Not cooking</translation>
    </message>
    <message>
        <source>Готовится</source>
        <translation>Cooking</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Собрать</source>
        <translation>Pack</translation>
    </message>
    <message>
        <source>Выдать</source>
        <translation>Hand out</translation>
    </message>
</context>
<context>
    <name>ReceiptItemDelegate</name>
    <message>
        <source>Готовить</source>
        <translation>Cook</translation>
    </message>
    <message>
        <source>Завершить</source>
        <translation>Finish</translation>
    </message>
</context>
<context>
    <name>CanceledMark</name>
    <message>
        <source>Отмена</source>
        <translation>Cancelled</translation>
    </message>
</context>
<context>
    <name>OrderDelegateHeader</name>
    <message>
        <source>%1 стол</source>
        <translation>Table %1</translation>
    </message>
    <message>
        <source>персоны</source>
        <translation>persons</translation>
    </message>
</context>
<context>
    <name>HelpPopup</name>
    <message>
        <source>Для вызова горячих клавиш нажмите
и удерживайте Back Space</source>
        <translation>To call the hot keys press
and hold Back Space</translation>
    </message>
</context>
<context>
    <name>LoginBackdrop</name>
    <message>
        <source>Версия приложения %1</source>
        <translation>Application version %1</translation>
    </message>
</context>
<context>
    <name>LoginDomainWidget</name>
    <message>
        <source>Введите данные для входа</source>
        <translation>Enter your login details</translation>
    </message>
    <message>
        <source>Домен</source>
        <translation>Domain</translation>
    </message>
    <message>
        <source>Обязательное поле</source>
        <translation>Required field</translation>
    </message>
    <message>
        <source>Войти</source>
        <translation>Log in</translation>
    </message>
</context>
<context>
    <name>LanguageSelectWidget</name>
    <message>
        <source>Выбор языка</source>
        <translation>Select language</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>LoadingPage</name>
    <message>
        <source>Техническая поддержка</source>
        <translation>Technical support</translation>
    </message>
    <message>
        <source>Пожалуйста ожидайте...%1</source>
        <translation>Please wait...%1</translation>
    </message>
</context>
<context>
    <name>BlockPage</name>
    <message>
        <source>Неверный код</source>
        <translation>Wrong code</translation>
    </message>
</context>
<context>
    <name>LoginCodeWidget</name>
    <message>
        <source>Введите код авторизации</source>
        <translation>Enter your access code</translation>
    </message>
    <message>
        <source>Техническая поддержка</source>
        <translation>Technical support</translation>
    </message>
    <message>
        <source>Выйти из приложения</source>
        <translation>Quit the application</translation>
    </message>
</context>
<context>
    <name>SupportView</name>
    <message>
        <source>Домен</source>
        <translation>Domain</translation>
    </message>
    <message>
        <source>Имя точки</source>
        <translation>Point name</translation>
    </message>
    <message>
        <source>Название терминала</source>
        <translation>Terminal name</translation>
    </message>
    <message>
        <source>Партнёр</source>
        <translation>Partner</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Версия приложения</source>
        <translation>Application version</translation>
    </message>
    <message>
        <source>Сети</source>
        <translation>Networks</translation>
    </message>
    <message>
        <source>Удалить все данные</source>
        <translation>Delete all data</translation>
    </message>
    <message>
        <source>Выйти из приложения</source>
        <translation>Quit the application</translation>
    </message>
</context>
<context>
    <name>SupportWidget</name>
    <message>
        <source>Продолжить (%1)</source>
        <translation>Continue (%1)</translation>
    </message>
    <message>
        <source>Техническая поддержка</source>
        <translation>Technical support</translation>
    </message>
    <message>
        <source>Удалять данные можно только по рекомендации технической поддержки</source>
        <translation>Delete the data only when technical support advises it</translation>
    </message>
    <message>
        <source>Вы уверены что хотите продолжить?</source>
        <translation>Are you sure you want to continue?</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
</context>
<context>
    <name>SupportPhoneView</name>
    <message>
        <source>Телефон поддержки</source>
        <translation>Support phone</translation>
    </message>
</context>
<context>
    <name>NVApiService</name>
    <message>
        <source>Не удалось подключиться к серверу</source>
        <translation>Could not connect to the server</translation>
    </message>
    <message>
        <source>Работа в режиме онлайн невозможна</source>
        <translation>Working online is not possible</translation>
    </message>
</context>
<context>
    <name>RemoteControlService</name>
    <message>
        <source>Удалённое управление отключено</source>
        <translation>Remote control is switched off</translation>
    </message>
    <message>
        <source>Слишком большой ответ сервера удалённого управления</source>
        <translation>The remote-control server's answer is too large</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Запрос на регистрацию отправлен</source>
        <translation>Registration request sent</translation>
    </message>
    <message>
        <source>Не удалось подключиться к серверу.</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>Работа в режиме онлайн невозможна.</source>
        <translation>Working online is not possible.</translation>
    </message>
</context>
<context>
    <name>HeaderWidget</name>
    <message>
        <source>Цеха</source>
        <translation>Departments</translation>
    </message>
    <message>
        <source>Заказы</source>
        <translation>Orders</translation>
    </message>
    <message>
        <source>Блюда</source>
        <translation>Dishes</translation>
    </message>
    <message>
        <source>стр %1/%2</source>
        <translation>p. %1/%2</translation>
    </message>
</context>
<context>
    <name>StatusConnectPopup</name>
    <message>
        <source>Статус соединения с облаком:</source>
        <translation>Cloud connection status:</translation>
    </message>
    <message>
        <source>Всего несинхронизировано операций:</source>
        <translation>Operations not synchronised:</translation>
    </message>
    <message>
        <source>Последняя синхронизация:</source>
        <translation>Last synchronisation:</translation>
    </message>
    <message>
        <source>Локальный статус соединения (%1)</source>
        <translation>Local connection status (%1)</translation>
    </message>
</context>
<context>
    <name>ReceiptItemRecipe</name>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Количество</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Брутто</source>
        <translation>Gross</translation>
    </message>
    <message>
        <source>Нетто</source>
        <translation>Net</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Yield</translation>
    </message>
    <message>
        <source>Потери
(хол. обработка)</source>
        <translation>Losses
(cold processing)</translation>
    </message>
    <message>
        <source>Потери
(гор. обработка)</source>
        <translation>Losses
(hot processing)</translation>
    </message>
    <message>
        <source>Минимальное производство</source>
        <translation>Minimum production</translation>
    </message>
    <message>
        <source>Шаг доп. производства</source>
        <translation>Extra production step</translation>
    </message>
    <message>
        <source>Описание производства:</source>
        <translation>Production description:</translation>
    </message>
</context>
<context>
    <name>RecipePage</name>
    <message>
        <source>Технологическая карта</source>
        <translation>Technological card</translation>
    </message>
    <message>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Модификаторы:</source>
        <translation>Modifiers:</translation>
    </message>
</context>
<context>
    <name>SecretMenuDialog</name>
    <message>
        <source>Неправильный пароль</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>Вход заблокирован на минуту</source>
        <translation>Entry locked for a minute</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Использовать https</source>
        <translation>Use https</translation>
    </message>
    <message>
        <source>Игнорировать ошибки ssl</source>
        <translation>Ignore ssl errors</translation>
    </message>
    <message>
        <source>Отрпавляемые логи</source>
        <translation>Logs sent</translation>
    </message>
    <message>
        <source>Удалить БД</source>
        <translation>Delete DB</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>SettingsWidget</name>
    <message>
        <source>Оборудование</source>
        <translation>Equipment</translation>
    </message>
    <message>
        <source>Кассовая техника</source>
        <translation>Cash registers</translation>
    </message>
    <message>
        <source>Принтеры</source>
        <translation>Printers</translation>
    </message>
    <message>
        <source>Поиск оборудования</source>
        <translation>Device search</translation>
    </message>
    <message>
        <source>Дополнительно</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Тема</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Интеграции</source>
        <translation>Integrations</translation>
    </message>
    <message>
        <source>Mqtt</source>
        <translation>Mqtt</translation>
    </message>
</context>
<context>
    <name>DeviceSearchView</name>
    <message>
        <source>Поиск оборудования</source>
        <translation>Device search</translation>
    </message>
    <message>
        <source>Убедитесь, что на оборудовании, которое вы хотите подключить, включен режим сопряжения  </source>
        <translation>Make sure that the equipment you want to connect is in pairing mode  </translation>
    </message>
    <message>
        <source>Включите поиск, чтобы подключить оборудование поблизости</source>
        <translation>Turn the search on to connect equipment nearby</translation>
    </message>
</context>
<context>
    <name>MqttDeviceWidget</name>
    <message>
        <source>Устройства в сети</source>
        <translation>Devices on the network</translation>
    </message>
    <message>
        <source>Терминал</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>Кухня</source>
        <translation>Kitchen</translation>
    </message>
    <message>
        <source>Сборка</source>
        <translation>Packing</translation>
    </message>
    <message>
        <source>Очередь</source>
        <translation>Queue</translation>
    </message>
    <message>
        <source>Главный</source>
        <translation>Master</translation>
    </message>
    <message>
        <source> -%1 c</source>
        <translation> -%1 s</translation>
    </message>
</context>
</TS>
