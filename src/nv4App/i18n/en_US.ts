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
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Успешно</source>
        <translation>Success</translation>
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
    <name>Printing::TcpPrintJob</name>
    <message>
        <source>соединение отклонено</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>адрес не найден</source>
        <translation>address not found</translation>
    </message>
    <message>
        <source>соединение закрыто до того, как принтер принял документ</source>
        <translation>connection closed before the printer took the document</translation>
    </message>
    <message>
        <source>принтер не принимает данные</source>
        <translation>the printer does not take the data</translation>
    </message>
    <message>
        <source>документ нельзя напечатать на этом принтере</source>
        <translation>the document cannot be printed on this printer</translation>
    </message>
    <message>
        <source>печать прервана</source>
        <translation>printing interrupted</translation>
    </message>
    <message>
        <source>ошибка сети: %1</source>
        <translation>network error: %1</translation>
    </message>
</context>
<context>
    <name>Printing::PrintService</name>
    <message>
        <source>Не удалось напечатать документ</source>
        <translation>Could not print the document</translation>
    </message>
    <message>
        <source>документ не напечатан</source>
        <translation>the document was not printed</translation>
    </message>
    <message>
        <source>Принтер «%1»: %2.</source>
        <translation>Printer “%1”: %2.</translation>
    </message>
    <message>
        <source>Принтер «%1» (%2): %3.</source>
        <translation>Printer “%1” (%2): %3.</translation>
    </message>
    <message>
        <source>Принтер «%1» цеха «%2»: %3.</source>
        <translation>Printer “%1” of the “%2” kitchen: %3.</translation>
    </message>
    <message>
        <source>Принтер «%1» (%2) цеха «%3»: %4.</source>
        <translation>Printer “%1” (%2) of the “%3” kitchen: %4.</translation>
    </message>
    <message>
        <source>Принтер сохранён, тестовая страница напечатана</source>
        <translation>Printer saved, the test page has been printed</translation>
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
    <message>
        <source>Блюда остальных цехов отправлены.</source>
        <translation>The other kitchens’ dishes have been sent.</translation>
    </message>
    <message>
        <source>Цех «%1».</source>
        <translation>Kitchen “%1”.</translation>
    </message>
    <message>
        <source>Цех «%1»: %2</source>
        <translation>Kitchen “%1”: %2</translation>
    </message>
    <message>
        <source>Команда прервана</source>
        <translation>The command was interrupted</translation>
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
<context>
    <name>DeviceSettingFields</name>
    <message>
        <source>Интерфейс подключения</source>
        <translation>Connection interface</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Бит четности</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>Стоп битов</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>Четность</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>IP Адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>MAC адрес</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Автовыключение Bluetooth</source>
        <translation>Switch Bluetooth off automatically</translation>
    </message>
    <message>
        <source>Автовключение Bluetooth</source>
        <translation>Switch Bluetooth on automatically</translation>
    </message>
    <message>
        <source>Автоматически подавать реквизит &quot;Мера количества&quot; (2108) на позицию</source>
        <translation>Send the &quot;Unit of measure&quot; requisite (2108) with each item automatically</translation>
    </message>
    <message>
        <source>Автоматически восстанавливать связь с ККТ при обрыве соединения</source>
        <translation>Reconnect to the register automatically when the connection breaks</translation>
    </message>
    <message>
        <source>Путь к БД документов</source>
        <translation>Documents database path</translation>
    </message>
    <message>
        <source>Инвертировать состояние денежного ящика</source>
        <translation>Invert the cash drawer state</translation>
    </message>
    <message>
        <source>Путь к каталогу с библиотеками-зависимостям</source>
        <translation>Path to the dependency libraries folder</translation>
    </message>
    <message>
        <source>Модель</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Канал для обмена с ОФД</source>
        <translation>OFD exchange channel</translation>
    </message>
    <message>
        <source>Адрес сервера удалённого доступа</source>
        <translation>Remote access server address</translation>
    </message>
    <message>
        <source>Таймаут подключения к серверу удалённого доступа</source>
        <translation>Remote access server connection timeout</translation>
    </message>
    <message>
        <source>Путь к внешним, пользовательским скриптам</source>
        <translation>Path to external user scripts</translation>
    </message>
    <message>
        <source>Тихая перезагрузка</source>
        <translation>Silent reboot</translation>
    </message>
    <message>
        <source>Использовать БД документов</source>
        <translation>Use the documents database</translation>
    </message>
    <message>
        <source>Пароль пользователя</source>
        <translation>User password</translation>
    </message>
    <message>
        <source>Выполнять проверку КМ средствами драйвера</source>
        <translation>Check marking codes with the driver</translation>
    </message>
    <message>
        <source>Отдел</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Доставка</source>
        <translation>Delivery</translation>
    </message>
    <message>
        <source>Оплата</source>
        <translation>Payment</translation>
    </message>
    <message>
        <source>Производство</source>
        <translation>Production</translation>
    </message>
    <message>
        <source>Чеки и отчёты</source>
        <translation>Receipts and reports</translation>
    </message>
    <message>
        <source>Интерфейс</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Тип печати</source>
        <translation>Print type</translation>
    </message>
    <message>
        <source>Задерждка</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>Таймаут</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Предчек</source>
        <translation>Pre-check</translation>
    </message>
    <message>
        <source>Название принтера</source>
        <translation>Printer name</translation>
    </message>
    <message>
        <source>Ширина ленты</source>
        <translation>Tape width</translation>
    </message>
</context>
<context>
    <name>KktDelegate</name>
    <message>
        <source>Состояние смены</source>
        <translation>Shift state</translation>
    </message>
    <message>
        <source>Заводской номер ККТ</source>
        <translation>Register serial number</translation>
    </message>
    <message>
        <source>Номер фискального накопителя</source>
        <translation>Fiscal storage number</translation>
    </message>
    <message>
        <source>Версия фискального накопителя</source>
        <translation>Fiscal storage version</translation>
    </message>
    <message>
        <source>Версия конфигурации ККТ</source>
        <translation>Register configuration version</translation>
    </message>
    <message>
        <source>Версия ФФД</source>
        <translation>FFD version</translation>
    </message>
    <message>
        <source>Версия ФФД фискального накопителя</source>
        <translation>Fiscal storage FFD version</translation>
    </message>
    <message>
        <source>Количество проведенных регистраций</source>
        <translation>Registrations made</translation>
    </message>
    <message>
        <source>Количество оставшихся регистраций</source>
        <translation>Registrations left</translation>
    </message>
    <message>
        <source>Срок действия фискального накопителя</source>
        <translation>Fiscal storage valid until</translation>
    </message>
    <message>
        <source>Регистрационный номер</source>
        <translation>Registration number</translation>
    </message>
    <message>
        <source>ОФД</source>
        <translation>OFD</translation>
    </message>
    <message>
        <source>Последнее соединение с ОФД</source>
        <translation>Last connection with the OFD</translation>
    </message>
    <message>
        <source>Количество неотправленных документов</source>
        <translation>Documents not sent</translation>
    </message>
    <message>
        <source>Ошибки сети</source>
        <translation>Network errors</translation>
    </message>
    <message>
        <source>Ошибки ОФД</source>
        <translation>OFD errors</translation>
    </message>
    <message>
        <source>Ошибки ФН</source>
        <translation>Fiscal storage errors</translation>
    </message>
    <message>
        <source>Открыта</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Закрыта</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Смена истекла</source>
        <translation>Shift expired</translation>
    </message>
    <message>
        <source>Подключен</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Не подключен</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Открыть смену</source>
        <translation>Open shift</translation>
    </message>
    <message>
        <source>Закрыть смену</source>
        <translation>Close shift</translation>
    </message>
    <message>
        <source>Диагностика ОФД</source>
        <translation>OFD diagnostics</translation>
    </message>
    <message>
        <source>X-отчет</source>
        <translation>X report</translation>
    </message>
    <message>
        <source>Массовые операции</source>
        <translation>Batch operations</translation>
    </message>
    <message>
        <source>Синхронизировать время</source>
        <translation>Synchronise time</translation>
    </message>
</context>
<context>
    <name>KktsView</name>
    <message>
        <source>Доступные устройства</source>
        <translation>Available devices</translation>
    </message>
    <message>
        <source>Диспетчер команд</source>
        <translation>Task manager</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>KktTaskDelegate</name>
    <message>
        <source>Открытие смены</source>
        <translation>Shift opening</translation>
    </message>
    <message>
        <source>Закрытие смены</source>
        <translation>Shift closing</translation>
    </message>
    <message>
        <source>Запрос состояния ККТ</source>
        <translation>Register status request</translation>
    </message>
    <message>
        <source>Установка даты и времени</source>
        <translation>Setting date and time</translation>
    </message>
    <message>
        <source>Внесение наличных</source>
        <translation>Cash in</translation>
    </message>
    <message>
        <source>Изъятие наличных</source>
        <translation>Cash out</translation>
    </message>
    <message>
        <source>Чек прихода</source>
        <translation>Sale receipt</translation>
    </message>
    <message>
        <source>Чек возврата прихода</source>
        <translation>Sale return receipt</translation>
    </message>
    <message>
        <source>Чек расхода</source>
        <translation>Purchase receipt</translation>
    </message>
    <message>
        <source>Чек возврата расхода</source>
        <translation>Purchase return receipt</translation>
    </message>
    <message>
        <source>Начать проверку КМ</source>
        <translation>Start marking code check</translation>
    </message>
    <message>
        <source>Получить результат проверки КМ</source>
        <translation>Get marking code check result</translation>
    </message>
    <message>
        <source>Принять реализацию КМ</source>
        <translation>Accept marking code sale</translation>
    </message>
    <message>
        <source>Отказаться от реализации КМ</source>
        <translation>Decline marking code sale</translation>
    </message>
    <message>
        <source>Очистить таблицу проверенных КМ ФН-М</source>
        <translation>Clear the checked marking codes table</translation>
    </message>
    <message>
        <source>Прервать проверку КМ</source>
        <translation>Cancel marking code check</translation>
    </message>
    <message>
        <source>Нефискальная печать</source>
        <translation>Non-fiscal printing</translation>
    </message>
    <message>
        <source>Получение информации о кассе</source>
        <translation>Register information</translation>
    </message>
    <message>
        <source>Получение информации об ОФД</source>
        <translation>OFD information</translation>
    </message>
    <message>
        <source>Получение информации о ФН</source>
        <translation>Fiscal storage information</translation>
    </message>
    <message>
        <source>Выполнена</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Не выполнена</source>
        <translation>Not completed</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>Код ошибки</source>
        <translation>Error code</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Команда</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Ответ</source>
        <translation>Answer</translation>
    </message>
</context>
<context>
    <name>KktTaskManagerWidget</name>
    <message>
        <source>Диспетчер команд</source>
        <translation>Task manager</translation>
    </message>
    <message>
        <source>Дата и время</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Имя ККТ</source>
        <translation>Register name</translation>
    </message>
    <message>
        <source>Задача</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Статус</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>KktsDiagnosticsView</name>
    <message>
        <source>Количество неотправленных ФД</source>
        <translation>Fiscal documents not sent</translation>
    </message>
    <message>
        <source>Номер первого неотправленного ФД</source>
        <translation>First unsent document number</translation>
    </message>
    <message>
        <source>Ошибка сети</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>Код ошибки сети</source>
        <translation>Network error code</translation>
    </message>
    <message>
        <source>Ошибка ОФД</source>
        <translation>OFD error</translation>
    </message>
    <message>
        <source>Код ошибки ОФД</source>
        <translation>OFD error code</translation>
    </message>
    <message>
        <source>Ошибка фискального накопителя</source>
        <translation>Fiscal storage error</translation>
    </message>
    <message>
        <source>Код ошибки фискального накопителя</source>
        <translation>Fiscal storage error code</translation>
    </message>
    <message>
        <source>Номер ФД, на котором произошла ошибка</source>
        <translation>Document number of the error</translation>
    </message>
    <message>
        <source>Команда ФН, на которой произошла ошибка</source>
        <translation>Fiscal storage command of the error</translation>
    </message>
    <message>
        <source>Контейнер для отправки пуст</source>
        <translation>Sending container is empty</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Дата и время первого неотправленного ФД</source>
        <translation>First unsent document date and time</translation>
    </message>
    <message>
        <source>Дата и время последнего успешного соединения с ОФД</source>
        <translation>Last successful OFD connection</translation>
    </message>
    <message>
        <source>Дата и время последнего успешного обновления ключей</source>
        <translation>Last successful keys update</translation>
    </message>
    <message>
        <source>Диагностика ОФД</source>
        <translation>OFD diagnostics</translation>
    </message>
</context>
<context>
    <name>PrinterDelegate</name>
    <message>
        <source>Открыть денежный ящик</source>
        <translation>Open cash drawer</translation>
    </message>
    <message>
        <source>ККТ</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>ESC/POS</source>
        <translation>ESC/POS</translation>
    </message>
    <message>
        <source>ZLP</source>
        <translation>ZLP</translation>
    </message>
    <message>
        <source>Системный принтер</source>
        <translation>System printer</translation>
    </message>
</context>
<context>
    <name>PrintersView</name>
    <message>
        <source>Доступные устройства</source>
        <translation>Available devices</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>DeviceSettingsView</name>
    <message>
        <source>Редактирование устройства</source>
        <translation>Editing a device</translation>
    </message>
    <message>
        <source>Базовые</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>Расширенные</source>
        <translation>Extended</translation>
    </message>
    <message>
        <source>Экспертные</source>
        <translation>Expert</translation>
    </message>
    <message>
        <source>Сохранить и проверить</source>
        <translation>Save and check</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>DeviceSettingsDelegate</name>
    <message>
        <source>Выбрать файл</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>Выберите файл</source>
        <translation>Choose a file</translation>
    </message>
</context>
<context>
    <name>KktSettingsWidget</name>
    <message>
        <source>Добавление устройства</source>
        <translation>Adding a device</translation>
    </message>
    <message>
        <source>Редактирование устройства</source>
        <translation>Editing a device</translation>
    </message>
    <message>
        <source>Вы действительно хотите удалить %1?</source>
        <translation>Do you really want to delete %1?</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>PrinterSettingsWidget</name>
    <message>
        <source>Добавление устройства</source>
        <translation>Adding a device</translation>
    </message>
    <message>
        <source>Редактирование устройства</source>
        <translation>Editing a device</translation>
    </message>
    <message>
        <source>Вы действительно хотите удалить %1?</source>
        <translation>Do you really want to delete %1?</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation>Error!</translation>
    </message>
</context>
</TS>
