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
    <message>
        <source>Код ошибки: %1</source>
        <translation>Error code: %1</translation>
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
    <message>
        <source>У вас устаревшая версия программы</source>
        <translation>Your version of the program is outdated</translation>
    </message>
    <message>
        <source>Ваша версия устарела и скоро перестанет работать. Обновите программу</source>
        <translation>Your version is outdated and will soon stop working. Update the program</translation>
    </message>
    <message>
        <source>Не удалось создать временную папку</source>
        <translation>Could not create a temporary folder</translation>
    </message>
    <message>
        <source>Операция недоступна</source>
        <translation>Operation not available</translation>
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
        <translation>The remote-control server&apos;s answer is too large</translation>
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
        <source>Невозможно загрузить демонстрационные данные</source>
        <translation>Cannot load the demonstration data</translation>
    </message>
    <message>
        <source>База данных не пуста</source>
        <translation>The database is not empty</translation>
    </message>
    <message>
        <source>Проверте настройки сети!</source>
        <translation>Check the network settings!</translation>
    </message>
    <message>
        <source>Невозможно создать</source>
        <translation>Cannot create</translation>
    </message>
    <message>
        <source>Клиент не найден</source>
        <translation>Customer not found</translation>
    </message>
    <message>
        <source>Невозможно удалить заказ!</source>
        <translation>The order cannot be deleted!</translation>
    </message>
    <message>
        <source>Заказ не найден!</source>
        <translation>Order not found!</translation>
    </message>
    <message>
        <source>Неудалось найти заказ</source>
        <translation>Could not find the order</translation>
    </message>
    <message>
        <source>Невозможно изменить заказ!</source>
        <translation>The order cannot be changed!</translation>
    </message>
    <message>
        <source>Неверное количество</source>
        <translation>Invalid quantity</translation>
    </message>
    <message>
        <source>Количество должно быть больше нуля</source>
        <translation>The quantity must be greater than zero</translation>
    </message>
    <message>
        <source>Невозможно изменить заказ</source>
        <translation>The order cannot be changed</translation>
    </message>
    <message>
        <source>Позиция уже существует</source>
        <translation>The item already exists</translation>
    </message>
    <message>
        <source>Позиция меню не найдена</source>
        <translation>Menu item not found</translation>
    </message>
    <message>
        <source>Позиция меню в стоп-листе</source>
        <translation>The menu item is on the stop list</translation>
    </message>
    <message>
        <source>Не указана кега</source>
        <translation>No keg given</translation>
    </message>
    <message>
        <source>Кег привязанная к крану не найдена</source>
        <translation>The keg connected to the tap was not found</translation>
    </message>
    <message>
        <source>Объем больше, чем осталось в кеге</source>
        <translation>The volume is more than what is left in the keg</translation>
    </message>
    <message>
        <source>Истек срок годности</source>
        <translation>Expired</translation>
    </message>
    <message>
        <source>Нет позиций для уменьшения</source>
        <translation>No items to decrease</translation>
    </message>
    <message>
        <source>Позиция не найдена</source>
        <translation>Item not found</translation>
    </message>
    <message>
        <source>Ошибка логики приложения</source>
        <translation>Application logic error</translation>
    </message>
    <message>
        <source>Невозможно применить цену</source>
        <translation>The price cannot be applied</translation>
    </message>
    <message>
        <source>Свободная цена должна быть выше минимальной</source>
        <translation>The free price must be above the minimum</translation>
    </message>
    <message>
        <source>Свободная цена не может быть нулевой</source>
        <translation>The free price cannot be zero</translation>
    </message>
    <message>
        <source>Кега не найдена</source>
        <translation>Keg not found</translation>
    </message>
    <message>
        <source>Не найдены позиции</source>
        <translation>No items found</translation>
    </message>
    <message>
        <source>Нет позиций для увеличения</source>
        <translation>No items to increase</translation>
    </message>
    <message>
        <source>Невозможно закрыть смену</source>
        <translation>The shift cannot be closed</translation>
    </message>
    <message>
        <source>Пользователь не найден</source>
        <translation>User not found</translation>
    </message>
    <message>
        <source>Общая смена не найдена</source>
        <translation>General shift not found</translation>
    </message>
    <message>
        <source>Невозможно закрыть личную смену!</source>
        <translation>The personal shift cannot be closed!</translation>
    </message>
    <message>
        <source>Смена не найдена</source>
        <translation>Shift not found</translation>
    </message>
    <message>
        <source>Невозможно открыть смену!</source>
        <translation>The shift cannot be opened!</translation>
    </message>
    <message>
        <source>Пользователь не найден!</source>
        <translation>User not found!</translation>
    </message>
    <message>
        <source>Невозможно открыть личную смену!</source>
        <translation>The personal shift cannot be opened!</translation>
    </message>
    <message>
        <source>Неизвестное действие</source>
        <translation>Unknown action</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Неудалось привести базу данных в актуальное состояние</source>
        <translation>Could not bring the database up to date</translation>
    </message>
    <message>
        <source>Неудалось обратиться к базе данных. Возможно нужно запустить программу от имени Администратора</source>
        <translation>Could not reach the database. The program may need to run as an administrator</translation>
    </message>
    <message>
        <source>Выберите файл</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>JSON файлы (*.json);;TXT файлы (*.txt);;Все файлы (*)</source>
        <translation>JSON files (*.json);;TXT files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Файл не выбран</source>
        <translation>No file chosen</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Не удалось открыть файл: </source>
        <translation>Could not open the file: </translation>
    </message>
    <message>
        <source>Неверный формат JSON файла</source>
        <translation>Invalid JSON file format</translation>
    </message>
    <message>
        <source>Ошибка парсинга JSON: </source>
        <translation>JSON parse error: </translation>
    </message>
    <message>
        <source>Не удалось выполнить задание</source>
        <translation>Could not carry out the task</translation>
    </message>
    <message>
        <source>ЗАКАЗ №%1</source>
        <translation>ORDER #%1</translation>
    </message>
    <message>
        <source>Не удалось открыть файл</source>
        <translation>Could not open the file</translation>
    </message>
    <message>
        <source>Нет элементов для печати</source>
        <translation>Nothing to print</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Ошибка подключения к базе данных</source>
        <translation>Database connection error</translation>
    </message>
    <message>
        <source>Синтаксическая ошибка SQL</source>
        <translation>SQL syntax error</translation>
    </message>
    <message>
        <source>Ошибка транзакции</source>
        <translation>Transaction error</translation>
    </message>
    <message>
        <source>Неизвестная ошибка базы данных</source>
        <translation>Unknown database error</translation>
    </message>
    <message>
        <source>Не удалось найти строку</source>
        <translation>Could not find the row</translation>
    </message>
    <message>
        <source>Смена открыта больше чем 24 часа</source>
        <translation>The shift has been open for more than 24 hours</translation>
    </message>
    <message>
        <source>ККТ не выбран</source>
        <translation>No register chosen</translation>
    </message>
    <message>
        <source>Ошибка ККТ</source>
        <translation>Register error</translation>
    </message>
    <message>
        <source>Неизвестная бизнес ошибка</source>
        <translation>Unknown business error</translation>
    </message>
    <message>
        <source>Неизвестная ошибка ККТ</source>
        <translation>Unknown register error</translation>
    </message>
    <message>
        <source>ККТ не подключен</source>
        <translation>The register is not connected</translation>
    </message>
    <message>
        <source>Настройки ККТ не найдены</source>
        <translation>Register settings not found</translation>
    </message>
    <message>
        <source>Не удалось запросить состояние ККТ</source>
        <translation>Could not query the register state</translation>
    </message>
    <message>
        <source>ККТ не смог выполнить задание </source>
        <translation>The register could not carry out the task </translation>
    </message>
    <message>
        <source> Код ошибки: %1 </source>
        <translation> Error code: %1 </translation>
    </message>
    <message>
        <source>ККТ не поддерживает эту команду</source>
        <translation>The register does not support this command</translation>
    </message>
    <message>
        <source>Не найден пользователь ККТ</source>
        <translation>Register user not found</translation>
    </message>
    <message>
        <source>Проверьте настройки ККТ</source>
        <translation>Check the register settings</translation>
    </message>
    <message>
        <source>Проверьте ККТ</source>
        <translation>Check the register</translation>
    </message>
    <message>
        <source>Нет ошибок</source>
        <translation>No errors</translation>
    </message>
    <message>
        <source>Неизвестная операция</source>
        <translation>Unknown operation</translation>
    </message>
    <message>
        <source>Недостаточно памяти для выполнения операции</source>
        <translation>Not enough memory for the operation</translation>
    </message>
    <message>
        <source>Операция не задана</source>
        <translation>No operation given</translation>
    </message>
    <message>
        <source>Не задана структура хранения ошибки операции ФН</source>
        <translation>No structure given for the fiscal drive operation error</translation>
    </message>
    <message>
        <source>Не задана структура для результатов операции ФН</source>
        <translation>No structure given for the fiscal drive operation results</translation>
    </message>
    <message>
        <source>Не задана структура входящих параметров операции ФН</source>
        <translation>No structure given for the fiscal drive operation parameters</translation>
    </message>
    <message>
        <source>Превышен максимальный размер данных для команды ФН</source>
        <translation>The data exceeds the maximum size for a fiscal drive command</translation>
    </message>
    <message>
        <source>Внутренняя ошибка ПО (не задан параметр в классификаторе команд)</source>
        <translation>Internal software error (a parameter missing in the command classifier)</translation>
    </message>
    <message>
        <source>Ошибка исходного состояния ФН перед (пере-)регистрацией</source>
        <translation>Wrong fiscal drive state before (re-)registration</translation>
    </message>
    <message>
        <source>Ошибка ФН при получении статуса</source>
        <translation>Fiscal drive error reading its status</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать отчет о регистрации&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin the registration report&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Передать данные документа&quot;</source>
        <translation>Fiscal drive error on the command &quot;Send the document data&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Сформировать отчет о регистрации (перерегистрации)&quot;</source>
        <translation>Fiscal drive error on the command &quot;Make the (re-)registration report&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать закрытие фискального режима ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin closing the fiscal mode&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Закрыть фискальный режим ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Close the fiscal mode&quot;</translation>
    </message>
    <message>
        <source>Ошибка при попытке захвата ФН</source>
        <translation>Error trying to take the fiscal drive</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать формирование отчета о текущем состоянии расчетов&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin the report on the current state of settlements&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Сформировать отчет о текущем состоянии расчетов&quot;</source>
        <translation>Fiscal drive error on the command &quot;Make the report on the current state of settlements&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: смена открыта</source>
        <translation>Fiscal drive error: the shift is open</translation>
    </message>
    <message>
        <source>Ошибка ФН: смена закрыта</source>
        <translation>Fiscal drive error: the shift is closed</translation>
    </message>
    <message>
        <source>Ошибка ФН: имеется незакрытый документ</source>
        <translation>Fiscal drive error: a document is still open</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос количества ФД, на которые нет квитанции&quot;</source>
        <translation>Fiscal drive error on the command &quot;Count fiscal documents without a receipt&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос срока действия ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Query the fiscal drive validity&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос итогов фискализации ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Query the fiscalisation totals&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: есть неподтвержденные в ОФД документы</source>
        <translation>Fiscal drive error: some documents are not confirmed by the OFD</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать открытие смены&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin opening the shift&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Открыть смену&quot;</source>
        <translation>Fiscal drive error on the command &quot;Open the shift&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать закрытие смены&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin closing the shift&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Закрыть смену&quot;</source>
        <translation>Fiscal drive error on the command &quot;Close the shift&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать формирование чека (БСО)&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin the receipt (strict reporting form)&quot;</translation>
    </message>
    <message>
        <source>Ошибка определения типа: чек или БСО</source>
        <translation>Could not tell a receipt from a strict reporting form</translation>
    </message>
    <message>
        <source>Ошибка ФН: чек (БСО) не открыт</source>
        <translation>Fiscal drive error: the receipt (strict reporting form) is not open</translation>
    </message>
    <message>
        <source>Ошибка преобразования данных</source>
        <translation>Data conversion error</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Сформировать чек&quot;</source>
        <translation>Fiscal drive error on the command &quot;Make the receipt&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Отменить текущий документ&quot;</source>
        <translation>Fiscal drive error on the command &quot;Cancel the current document&quot;</translation>
    </message>
    <message>
        <source>Ошибка: незакрытый документ отсутствует</source>
        <translation>Error: there is no open document</translation>
    </message>
    <message>
        <source>Ошибка: время смены истекло</source>
        <translation>Error: the shift time has run out</translation>
    </message>
    <message>
        <source>Ошибка: чек коррекции (БСО коррекции) не открыт</source>
        <translation>Error: the correction receipt (correction form) is not open</translation>
    </message>
    <message>
        <source>Ошибка ФН при получении счетчиков</source>
        <translation>Fiscal drive error reading the counters</translation>
    </message>
    <message>
        <source>Ошибка ФН при получении состояния смены</source>
        <translation>Fiscal drive error reading the shift state</translation>
    </message>
    <message>
        <source>Ошибка: чек пустой (нет предметов расчета)</source>
        <translation>Error: the receipt is empty (no items)</translation>
    </message>
    <message>
        <source>Ошибка: стадия формирования чека не соответствует операции</source>
        <translation>Error: the receipt stage does not allow the operation</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос номера и типа версии ПО ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Query the firmware version and type&quot;</translation>
    </message>
    <message>
        <source>Ошибка: нужна отладочная версия ФН для выполнения операции</source>
        <translation>Error: the operation needs a debug fiscal drive</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Сброс ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Reset the fiscal drive&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при получении статуса информационного обмена с ОФД</source>
        <translation>Fiscal drive error reading the OFD exchange status</translation>
    </message>
    <message>
        <source>Ошибка ФН: чтение сообщения для ОФД уже начато</source>
        <translation>Fiscal drive error: reading the OFD message has already begun</translation>
    </message>
    <message>
        <source>Ошибка ФН: нет сообщений для ОФД</source>
        <translation>Fiscal drive error: no messages for the OFD</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Передать статус транспортного соединения с сервером ОФД&quot;</source>
        <translation>Fiscal drive error on the command &quot;Send the OFD server connection status&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать чтение сообщения для сервера ОФД&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin reading the message for the OFD server&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: чтение сообщения для ОФД еще не начато</source>
        <translation>Fiscal drive error: reading the OFD message has not begun</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Отменить чтение сообщения для сервера ОФД&quot;</source>
        <translation>Fiscal drive error on the command &quot;Cancel reading the message for the OFD server&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Прочитать блок сообщения для сервера ОФД&quot;</source>
        <translation>Fiscal drive error on the command &quot;Read a block of the message for the OFD server&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: нет готовности к принятию квитанции от ОФД</source>
        <translation>Fiscal drive error: not ready to take the OFD receipt</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Передать квитанцию от сервера ОФД&quot;</source>
        <translation>Fiscal drive error on the command &quot;Pass the OFD server receipt&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный фискальный признак</source>
        <translation>Fiscal drive error: wrong fiscal sign</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный формат квитанции</source>
        <translation>Fiscal drive error: wrong receipt format</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный номер ФД</source>
        <translation>Fiscal drive error: wrong fiscal document number</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный номер ФН</source>
        <translation>Fiscal drive error: wrong fiscal drive number</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный CRC</source>
        <translation>Fiscal drive error: wrong CRC</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос фискального документа в TLV формате&quot;</source>
        <translation>Fiscal drive error on the command &quot;Query a fiscal document in TLV format&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Чтение TLV фискального документа&quot;</source>
        <translation>Fiscal drive error on the command &quot;Read the TLV of a fiscal document&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: отсутствуют необходимые данные документа в архиве</source>
        <translation>Fiscal drive error: the archive lacks the document data needed</translation>
    </message>
    <message>
        <source>Ошибка ФН: запрошенный из архива документ не является чеком</source>
        <translation>Fiscal drive error: the document asked for from the archive is not a receipt</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос общего размера данных переданных командой 07h&quot;</source>
        <translation>Fiscal drive error on the command &quot;Query the total size of the data sent with command 07h&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Запрос формата ФН&quot;</source>
        <translation>Fiscal drive error on the command &quot;Query the fiscal drive format&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: получены ошибочные данные от ФН</source>
        <translation>Fiscal drive error: wrong data received from the fiscal drive</translation>
    </message>
    <message>
        <source>Ошибка ФН: ФН не готов или отсутствует</source>
        <translation>Fiscal drive error: the fiscal drive is not ready or missing</translation>
    </message>
    <message>
        <source>Ошибка ФН: превышено время ожидания ответа от ФН</source>
        <translation>Fiscal drive error: the fiscal drive did not answer in time</translation>
    </message>
    <message>
        <source>Ошибка ФН: Не удалось получить запрос на проверку кода маркировки</source>
        <translation>Fiscal drive error: could not get the marking code check request</translation>
    </message>
    <message>
        <source>Ошибка ФН: операция не поддерживается в автономном режиме</source>
        <translation>Fiscal drive error: the operation is not supported offline</translation>
    </message>
    <message>
        <source>Ошибка ФН: чтение уведомления уже начато</source>
        <translation>Fiscal drive error: reading the notification has already begun</translation>
    </message>
    <message>
        <source>Ошибка ФН: нет уведомлений для передачи</source>
        <translation>Fiscal drive error: no notifications to send</translation>
    </message>
    <message>
        <source>Ошибка ФН при выдаче команды &quot;Начать чтение уведомления&quot;</source>
        <translation>Fiscal drive error on the command &quot;Begin reading the notification&quot;</translation>
    </message>
    <message>
        <source>Ошибка ФН: чтение уведомления еще не начато</source>
        <translation>Fiscal drive error: reading the notification has not begun</translation>
    </message>
    <message>
        <source>Ошибка ФН: нет готовности к принятию квитанции по уведомлениям</source>
        <translation>Fiscal drive error: not ready to take the notification receipt</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный номер уведомления</source>
        <translation>Fiscal drive error: wrong notification number</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверная длина ответа</source>
        <translation>Fiscal drive error: wrong answer length</translation>
    </message>
    <message>
        <source>Операция поддерживается только в автономном режиме</source>
        <translation>The operation is supported offline only</translation>
    </message>
    <message>
        <source>Запрос на обновление ключей проверки КМ не был сформирован</source>
        <translation>The request to update the marking code check keys was not made</translation>
    </message>
    <message>
        <source>Ошибка ФН: неверный номер запроса в ответе</source>
        <translation>Fiscal drive error: wrong request number in the answer</translation>
    </message>
    <message>
        <source>Ошибка ФН: для выполнения команды необходимо обновить ключи проверки кодов маркировки</source>
        <translation>Fiscal drive error: the marking code check keys must be updated for this command</translation>
    </message>
    <message>
        <source>Необходимо выгрузить уведомления</source>
        <translation>The notifications must be uploaded</translation>
    </message>
    <message>
        <source>Таймаут приема команды</source>
        <translation>Command receive timeout</translation>
    </message>
    <message>
        <source>Устройство печати занято…</source>
        <translation>The printing device is busy…</translation>
    </message>
    <message>
        <source>В команде заданы неизвестные параметры</source>
        <translation>The command has unknown parameters</translation>
    </message>
    <message>
        <source>В команде отсутствуют обязательные параметры</source>
        <translation>The command lacks required parameters</translation>
    </message>
    <message>
        <source>Превышена максимальная длина параметра</source>
        <translation>A parameter is too long</translation>
    </message>
    <message>
        <source>Неверный формат команды или неизвестная команда</source>
        <translation>Wrong command format or unknown command</translation>
    </message>
    <message>
        <source>Ошибка задания версии ФФД</source>
        <translation>Error setting the fiscal data format version</translation>
    </message>
    <message>
        <source>Ошибка задания заводского номера</source>
        <translation>Error setting the serial number</translation>
    </message>
    <message>
        <source>Ошибка задания версии</source>
        <translation>Error setting the version</translation>
    </message>
    <message>
        <source>Ошибка задания регистрационного номера</source>
        <translation>Error setting the registration number</translation>
    </message>
    <message>
        <source>Ошибка задания ИНН</source>
        <translation>Error setting the INN</translation>
    </message>
    <message>
        <source>Ошибка задания ИНН ОФД</source>
        <translation>Error setting the OFD INN</translation>
    </message>
    <message>
        <source>Ошибка задания причины перерегистрации</source>
        <translation>Error setting the re-registration reason</translation>
    </message>
    <message>
        <source>Ошибка: заданная система налогообложения не поддерживается</source>
        <translation>Error: the taxation system given is not supported</translation>
    </message>
    <message>
        <source>Ошибка задания признака расчета</source>
        <translation>Error setting the settlement type</translation>
    </message>
    <message>
        <source>Ошибка задания признака способа расчета</source>
        <translation>Error setting the payment method</translation>
    </message>
    <message>
        <source>Ошибка задания признака предмета расчета</source>
        <translation>Error setting the item type</translation>
    </message>
    <message>
        <source>Ошибка задания наименования предмета расчета</source>
        <translation>Error setting the item name</translation>
    </message>
    <message>
        <source>Ошибка задания единицы измерения предмета расчета</source>
        <translation>Error setting the item unit of measure</translation>
    </message>
    <message>
        <source>Ошибка задания кода товарной номенклатуры предмета расчета</source>
        <translation>Error setting the item product code</translation>
    </message>
    <message>
        <source>Ошибка задания количества единиц предмета расчета</source>
        <translation>Error setting the item quantity</translation>
    </message>
    <message>
        <source>Ошибка задания цены за единицу предмета расчета</source>
        <translation>Error setting the item unit price</translation>
    </message>
    <message>
        <source>Ошибка задания стоимости предмета расчета</source>
        <translation>Error setting the item cost</translation>
    </message>
    <message>
        <source>Ошибка задания ставки НДС предмета расчета</source>
        <translation>Error setting the item VAT rate</translation>
    </message>
    <message>
        <source>Ошибка расчета размера НДС за единицу предмета расчета</source>
        <translation>Error calculating the VAT per unit of the item</translation>
    </message>
    <message>
        <source>Ошибка расчета размера НДС предмета расчета</source>
        <translation>Error calculating the VAT of the item</translation>
    </message>
    <message>
        <source>Ошибка: расчет стоимости по позициям чека превысил максимально допустимое значение</source>
        <translation>Error: the total of the receipt items exceeds the maximum allowed</translation>
    </message>
    <message>
        <source>Ошибка: расчет стоимости по чеку превысил сумму оплат</source>
        <translation>Error: the receipt total exceeds the payments</translation>
    </message>
    <message>
        <source>Ошибка задания количества принятых наличных денег в оплату чека</source>
        <translation>Error setting the cash received for the receipt</translation>
    </message>
    <message>
        <source>Ошибка: расчет стоимости по видам оплаты чека превысил максимально допустимое значение</source>
        <translation>Error: the total by payment type exceeds the maximum allowed</translation>
    </message>
    <message>
        <source>Ошибка получения текущего времени от внутренних часов</source>
        <translation>Error reading the time from the internal clock</translation>
    </message>
    <message>
        <source>Ошибка: в чеке с оплатой кредита может быть только один предмет расчета</source>
        <translation>Error: a receipt paying off credit may have only one item</translation>
    </message>
    <message>
        <source>Ошибка: кассир не установлен</source>
        <translation>Error: no cashier set</translation>
    </message>
    <message>
        <source>Ошибка задания признака агента</source>
        <translation>Error setting the agent type</translation>
    </message>
    <message>
        <source>Ошибка: документ в электронной форме не сформирован</source>
        <translation>Error: the electronic document was not made</translation>
    </message>
    <message>
        <source>Ошибка: превышено максимальное количество предметов с кодом товарной номенклатуры</source>
        <translation>Error: too many items with a product code</translation>
    </message>
    <message>
        <source>Ошибка: попытка повторного задания уникального параметра</source>
        <translation>Error: a unique parameter set twice</translation>
    </message>
    <message>
        <source>Ошибка: не задан ИНН поставщика</source>
        <translation>Error: no supplier&apos;s INN given</translation>
    </message>
    <message>
        <source>Ошибка: попытка задания количества уникального товара</source>
        <translation>Error: a quantity given for a unique item</translation>
    </message>
    <message>
        <source>Ошибка: сбой принтера</source>
        <translation>Error: printer failure</translation>
    </message>
    <message>
        <source>Неудача при записи на флэш-память</source>
        <translation>Writing to flash memory failed</translation>
    </message>
    <message>
        <source>Файл обновления не был загружен</source>
        <translation>The update file was not loaded</translation>
    </message>
    <message>
        <source>Текущая версия ФФД ФН не поддерживает операцию</source>
        <translation>The fiscal drive&apos;s current data format version does not support the operation</translation>
    </message>
    <message>
        <source>Текущая версия ФФД ФН не поддерживается</source>
        <translation>The fiscal drive&apos;s current data format version is not supported</translation>
    </message>
    <message>
        <source>Ошибочная последовательность команд</source>
        <translation>Wrong command sequence</translation>
    </message>
    <message>
        <source>Работа с подакцизными товарами запрещена</source>
        <translation>Excise goods are not allowed</translation>
    </message>
    <message>
        <source>Позиции с маркированными товарами в чеках расхода запрещены</source>
        <translation>Marked goods are not allowed in expense receipts</translation>
    </message>
    <message>
        <source>Сумма оплат видов безналичного расчета не равна размеру оплаты электронными</source>
        <translation>The cashless payments do not add up to the electronic payment</translation>
    </message>
    <message>
        <source>Размер округления не должен превышать 99 копеек</source>
        <translation>Rounding must not exceed 99 kopecks</translation>
    </message>
    <message>
        <source>Сумма расчета по чеку в рублях не должна изменяться после округления</source>
        <translation>The receipt total in roubles must not change after rounding</translation>
    </message>
    <message>
        <source>Не задана часовая зона</source>
        <translation>No time zone set</translation>
    </message>
    <message>
        <source>Не задан телефон или электронный адрес покупателя при расчете в сети &quot;Интернет&quot;</source>
        <translation>No buyer&apos;s phone or email given for an Internet sale</translation>
    </message>
    <message>
        <source>У команды есть неправильно заданные операнды</source>
        <translation>The command has wrong operands</translation>
    </message>
    <message>
        <source>У команды есть не заданные операнды</source>
        <translation>The command has missing operands</translation>
    </message>
    <message>
        <source>Ошибка задания режимов работы</source>
        <translation>Error setting the operating modes</translation>
    </message>
    <message>
        <source>Ошибка задания расширенных режимов работы</source>
        <translation>Error setting the extended operating modes</translation>
    </message>
    <message>
        <source>Ошибка задания параметра с датой/временем</source>
        <translation>Error setting a date/time parameter</translation>
    </message>
    <message>
        <source>Ошибка задания параметра с ИНН</source>
        <translation>Error setting an INN parameter</translation>
    </message>
    <message>
        <source>Ошибка задания параметра с битовой маской</source>
        <translation>Error setting a bit mask parameter</translation>
    </message>
    <message>
        <source>Длина строки слишком большая</source>
        <translation>The line is too long</translation>
    </message>
    <message>
        <source>Некорректные данные</source>
        <translation>Invalid data</translation>
    </message>
    <message>
        <source>Команда допустима только при использовании внешнего клиента обмена</source>
        <translation>The command is allowed only with an external exchange client</translation>
    </message>
    <message>
        <source>T1119 уже присутствует в T1115 суммы НДС чека</source>
        <translation>T1119 is already in T1115 of the receipt VAT amount</translation>
    </message>
    <message>
        <source>Неизвестная команда ФН</source>
        <translation>Unknown fiscal drive command</translation>
    </message>
    <message>
        <source>Некорректное состояние ФН</source>
        <translation>Wrong fiscal drive state</translation>
    </message>
    <message>
        <source>Отказ ФН</source>
        <translation>Fiscal drive failure</translation>
    </message>
    <message>
        <source>Отказ КС</source>
        <translation>Crypto module failure</translation>
    </message>
    <message>
        <source>Параметры команды не соответствуют сроку жизни ФН</source>
        <translation>The command parameters do not match the fiscal drive lifetime</translation>
    </message>
    <message>
        <source>Некорректная дата и/или время</source>
        <translation>Invalid date and/or time</translation>
    </message>
    <message>
        <source>Нет запрошенных данных</source>
        <translation>No such data</translation>
    </message>
    <message>
        <source>Некорректное значение параметров команды</source>
        <translation>Invalid command parameter values</translation>
    </message>
    <message>
        <source>Некорректная команда</source>
        <translation>Invalid command</translation>
    </message>
    <message>
        <source>Неразрешенные реквизиты</source>
        <translation>Attributes not allowed</translation>
    </message>
    <message>
        <source>Дублирование данных</source>
        <translation>Duplicate data</translation>
    </message>
    <message>
        <source>Отсутствуют данные, необходимые для корректного учета в ФН</source>
        <translation>Data needed for correct accounting in the fiscal drive is missing</translation>
    </message>
    <message>
        <source>Количество позиций в документе превысило допустимый предел</source>
        <translation>Too many items in the document</translation>
    </message>
    <message>
        <source>Превышение размеров TLV данных</source>
        <translation>TLV data too large</translation>
    </message>
    <message>
        <source>Нет транспортного соединения</source>
        <translation>No transport connection</translation>
    </message>
    <message>
        <source>Исчерпан ресурс ФН</source>
        <translation>The fiscal drive is exhausted</translation>
    </message>
    <message>
        <source>Ограничение ресурса ФН</source>
        <translation>Fiscal drive resource limit</translation>
    </message>
    <message>
        <source>Продолжительность смены превышена</source>
        <translation>The shift has lasted too long</translation>
    </message>
    <message>
        <source>Некорректные данные о промежутке времени между фискальными документами</source>
        <translation>Invalid data on the time between fiscal documents</translation>
    </message>
    <message>
        <source>Некорректный реквизит, переданный в ФН</source>
        <translation>Invalid attribute sent to the fiscal drive</translation>
    </message>
    <message>
        <source>Реквизит не соответствует установкам при регистрации</source>
        <translation>The attribute does not match the registration settings</translation>
    </message>
    <message>
        <source>Сообщение ОФД не может быть принято</source>
        <translation>The OFD message cannot be accepted</translation>
    </message>
    <message>
        <source>Ошибка сервиса обновления ключей проверки КМ</source>
        <translation>Error of the marking code check key update service</translation>
    </message>
    <message>
        <source>Неизвестный ответ сервиса обновления ключей проверки кодов проверки</source>
        <translation>Unknown answer from the check key update service</translation>
    </message>
    <message>
        <source>Ошибка: требуется повтор процедуры обновления ключей проверки КМ</source>
        <translation>Error: the marking code check key update must be repeated</translation>
    </message>
    <message>
        <source>Запрещена работа с маркированным товарами</source>
        <translation>Marked goods are not allowed</translation>
    </message>
    <message>
        <source>Неверная последовательность подачи команд для обработки маркированных товаров</source>
        <translation>Wrong command sequence for marked goods</translation>
    </message>
    <message>
        <source>Работа с маркированными товарами временно заблокирована</source>
        <translation>Marked goods are temporarily blocked</translation>
    </message>
    <message>
        <source>Переполнена таблица проверки кодов маркировки</source>
        <translation>The marking code check table is full</translation>
    </message>
    <message>
        <source>Превышен период 90 дня со времени последнего обновления ключей проверки</source>
        <translation>More than 90 days since the check keys were last updated</translation>
    </message>
    <message>
        <source>В блоке TLV отсутствуют необходимые реквизиты</source>
        <translation>The TLV block lacks required attributes</translation>
    </message>
    <message>
        <source>В реквизите 2007 содержится КМ, который ранее не проверялся в ФН</source>
        <translation>Attribute 2007 holds a marking code that the fiscal drive has not checked</translation>
    </message>
    <message>
        <source>Нет бумаги в принтере</source>
        <translation>The printer is out of paper</translation>
    </message>
    <message>
        <source>Крышка принтера открыта</source>
        <translation>The printer cover is open</translation>
    </message>
    <message>
        <source>Состояние принтера не рабочее (OFFLINE)</source>
        <translation>The printer is not working (OFFLINE)</translation>
    </message>
    <message>
        <source>Сбой резака</source>
        <translation>Cutter failure</translation>
    </message>
    <message>
        <source>Есть другая ошибка принтера</source>
        <translation>Another printer error</translation>
    </message>
    <message>
        <source>Принтер выключен</source>
        <translation>The printer is off</translation>
    </message>
    <message>
        <source>Бумага заканчивается</source>
        <translation>Paper is running out</translation>
    </message>
    <message>
        <source>Принтер занят, идет печать</source>
        <translation>The printer is busy printing</translation>
    </message>
    <message>
        <source>Печатная форма документа не была завершена (сбой принтера)</source>
        <translation>The printed document was not finished (printer failure)</translation>
    </message>
    <message>
        <source>Нажата кнопка прогона бумаги</source>
        <translation>The paper feed button is pressed</translation>
    </message>
    <message>
        <source>Ошибка RTC при выдаче команды &quot;Прочитать дату/время&quot;</source>
        <translation>Clock error on the command &quot;Read the date/time&quot;</translation>
    </message>
    <message>
        <source>Ошибка RTC при выдаче команды &quot;Установить дату/время&quot;</source>
        <translation>Clock error on the command &quot;Set the date/time&quot;</translation>
    </message>
    <message>
        <source>Новые дата и время меньше даты и времени последнего оформленного фискального документа</source>
        <translation>The new date and time are before those of the last fiscal document</translation>
    </message>
    <message>
        <source>Ошибка: не удалось связаться с сервером ОИСМ</source>
        <translation>Error: could not reach the marking information system server</translation>
    </message>
    <message>
        <source>Ошибка: получен пустой ответ от ОИСМ</source>
        <translation>Error: empty answer from the marking information system</translation>
    </message>
    <message>
        <source>Ошибка: не удалось связаться с сервером ОКП</source>
        <translation>Error: could not reach the key update server</translation>
    </message>
    <message>
        <source>Ошибка: получен пустой ответ от ОКП</source>
        <translation>Error: empty answer from the key update server</translation>
    </message>
    <message>
        <source>Общая ошибка работы с ОКП</source>
        <translation>General error with the key update server</translation>
    </message>
    <message>
        <source>Часовая зона UTC+2</source>
        <translation>Time zone UTC+2</translation>
    </message>
    <message>
        <source>Часовая зона UTC+3</source>
        <translation>Time zone UTC+3</translation>
    </message>
    <message>
        <source>Часовая зона UTC+4</source>
        <translation>Time zone UTC+4</translation>
    </message>
    <message>
        <source>Часовая зона UTC+5</source>
        <translation>Time zone UTC+5</translation>
    </message>
    <message>
        <source>Часовая зона UTC+6</source>
        <translation>Time zone UTC+6</translation>
    </message>
    <message>
        <source>Часовая зона UTC+7</source>
        <translation>Time zone UTC+7</translation>
    </message>
    <message>
        <source>Часовая зона UTC+8</source>
        <translation>Time zone UTC+8</translation>
    </message>
    <message>
        <source>Часовая зона UTC+9</source>
        <translation>Time zone UTC+9</translation>
    </message>
    <message>
        <source>Часовая зона UTC+10</source>
        <translation>Time zone UTC+10</translation>
    </message>
    <message>
        <source>Часовая зона UTC+11</source>
        <translation>Time zone UTC+11</translation>
    </message>
    <message>
        <source>Часовая зона UTC+12</source>
        <translation>Time zone UTC+12</translation>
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
    <message>
        <source>Интерфейс</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>IP порт</source>
        <translation>IP port</translation>
    </message>
    <message>
        <source>Часовая зона</source>
        <translation>Time zone</translation>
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
    <name>DeviceSearchDelegate</name>
    <message>
        <source>Принтер</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>Ккт</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Эквайринг</source>
        <translation>Card terminal</translation>
    </message>
    <message>
        <source>Весы</source>
        <translation>Scales</translation>
    </message>
    <message>
        <source>Неизвестное устройство</source>
        <translation>Unknown device</translation>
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
        <source>Не отвечает</source>
        <translation>Not answering</translation>
    </message>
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
        <source>X-отчет</source>
        <translation>X report</translation>
    </message>
    <message>
        <source>Открытие денежного ящика</source>
        <translation>Cash drawer opening</translation>
    </message>
    <message>
        <source>Подтверждение реализации КМ</source>
        <translation>Marking code sale confirmation</translation>
    </message>
    <message>
        <source>Команда ККТ</source>
        <translation>Register command</translation>
    </message>
    <message>
        <source>Результат неизвестен, проверьте ККТ</source>
        <translation>Outcome unknown: check the register</translation>
    </message>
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
<context>
    <name>AlreadyRunning</name>
    <message>
        <source>NEVTORA KITCHEN V4</source>
        <translation>NEVTORA KITCHEN V4</translation>
    </message>
</context>
<context>
    <name>AppCore</name>
    <message>
        <source>Команда недоступна для другого терминала</source>
        <translation>The command is not available to another terminal</translation>
    </message>
    <message>
        <source>Сервер не доступен</source>
        <translation>The server is not available</translation>
    </message>
    <message>
        <source>Попробуйте в другой раз</source>
        <translation>Try again later</translation>
    </message>
</context>
<context>
    <name>AppShell</name>
    <message>
        <source>Программа уже запущена</source>
        <translation>The program is already running</translation>
    </message>
</context>
<context>
    <name>AttachKegFlow</name>
    <message>
        <source>Некоректный срок годности после открытия</source>
        <translation>Invalid shelf life after opening</translation>
    </message>
    <message>
        <source>Неудалось найти кран</source>
        <translation>Could not find the tap</translation>
    </message>
    <message>
        <source>Неудалось найти кег</source>
        <translation>Could not find the keg</translation>
    </message>
    <message>
        <source>Кег уже присоединина к крану %1</source>
        <translation>The keg is already connected to tap %1</translation>
    </message>
</context>
<context>
    <name>AuthDomainFlow</name>
    <message>
        <source>Не удалось подключиться к серверу.</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>Работа в режиме онлайн невозможна.</source>
        <translation>Working online is not possible.</translation>
    </message>
    <message>
        <source>Запрос на регистрацию отправлен</source>
        <translation>Registration request sent</translation>
    </message>
</context>
<context>
    <name>BackSyncDBService</name>
    <message>
        <source>Неправильно установлено время!</source>
        <translation>The clock is set wrong!</translation>
    </message>
    <message>
        <source>Действительное время: %1. На устройстве: %2</source>
        <translation>Actual time: %1. On the device: %2</translation>
    </message>
    <message>
        <source>Не удалось синхронизировать данные: %1 
 %2</source>
        <translation>Could not synchronise the data: %1 
 %2</translation>
    </message>
    <message>
        <source>Не удалось синхронизировать http-данные: %1 
 %2</source>
        <translation>Could not synchronise the HTTP data: %1 
 %2</translation>
    </message>
    <message>
        <source>Ошибка базы данных</source>
        <translation>Database error</translation>
    </message>
</context>
<context>
    <name>BaseFactory</name>
    <message>
        <source>Не удалось установить соединение с ККТ &quot;%1&quot; и прочитать настройки</source>
        <translation>Could not connect to the register &quot;%1&quot; and read its settings</translation>
    </message>
    <message>
        <source>Проверьте соединение</source>
        <translation>Check the connection</translation>
    </message>
    <message>
        <source>Неизвестный тип устройства</source>
        <translation>Unknown device type</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Устройство занято, попробуйте позже</source>
        <translation>The device is busy, try again later</translation>
    </message>
</context>
<context>
    <name>BaseOstrelSettings</name>
    <message>
        <source>Версия драйвера %1</source>
        <translation>Driver version %1</translation>
    </message>
    <message>
        <source>Интерфейс</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>COM порт</source>
        <translation>COM port</translation>
    </message>
    <message>
        <source>Скорость передачи данных</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Биты данных</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>8 бит</source>
        <translation>8 bits</translation>
    </message>
    <message>
        <source>7 бит</source>
        <translation>7 bits</translation>
    </message>
    <message>
        <source>Число стоп битов</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>1 бит</source>
        <translation>1 bit</translation>
    </message>
    <message>
        <source>1.5 бита</source>
        <translation>1.5 bits</translation>
    </message>
    <message>
        <source>2 бита</source>
        <translation>2 bits</translation>
    </message>
    <message>
        <source>Четность</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>IP порт</source>
        <translation>IP port</translation>
    </message>
    <message>
        <source>Постоянное подключение</source>
        <translation>Keep connected</translation>
    </message>
    <message>
        <source>MAC-адрес</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>Дополнительные настройки</source>
        <translation>Advanced settings</translation>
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
        <source>Модель</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Указывать не обязательно, определяется автоматически</source>
        <translation>Optional: detected automatically</translation>
    </message>
    <message>
        <source>Канал для обмена с ОФД</source>
        <translation>OFD exchange channel</translation>
    </message>
    <message>
        <source>Не активировать обмен с ОФД средствами драйвера</source>
        <translation>Do not activate OFD exchange through the driver</translation>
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
        <source>Тихая перезагрузка</source>
        <translation>Silent reboot</translation>
    </message>
    <message>
        <source>Не перезагружать</source>
        <translation>Do not restart</translation>
    </message>
    <message>
        <source>После закрытия смены</source>
        <translation>After closing the shift</translation>
    </message>
    <message>
        <source>До открытия смены</source>
        <translation>Before opening the shift</translation>
    </message>
    <message>
        <source>Выполнять проверку КМ средствами драйвера</source>
        <translation>Check marking codes with the driver</translation>
    </message>
    <message>
        <source>Объединять позиции в ПФ чека</source>
        <translation>Merge items on the printed receipt</translation>
    </message>
    <message>
        <source>Не объединять</source>
        <translation>Do not merge</translation>
    </message>
    <message>
        <source>Объединять</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>Объединять только КМ</source>
        <translation>Merge marked items only</translation>
    </message>
    <message>
        <source>Инвертировать состояние денежного ящика</source>
        <translation>Invert the cash drawer state</translation>
    </message>
    <message>
        <source>Часовая зона</source>
        <translation>Time zone</translation>
    </message>
    <message>
        <source>Часовая зона устройства</source>
        <translation>Device time zone</translation>
    </message>
    <message>
        <source>Часовая зона UTC+%1</source>
        <translation>Time zone UTC+%1</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 1Ф</source>
        <translation>OSTREL 1F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 11Ф</source>
        <translation>OSTREL 11F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 15Ф</source>
        <translation>OSTREL 15F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 20Ф</source>
        <translation>OSTREL 20F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 22Ф ОСТРЕЛ 22Ф (ОСТРЕЛ FPrint-22ПТК)</source>
        <translation>OSTREL 22F OSTREL 22F (OSTREL FPrint-22PTK)</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 22 v2 Ф</source>
        <translation>OSTREL 22 v2 F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 25Ф</source>
        <translation>OSTREL 25F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 27Ф</source>
        <translation>OSTREL 27F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 30Ф</source>
        <translation>OSTREL 30F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 35Ф</source>
        <translation>OSTREL 35F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 42ФС;</source>
        <translation>OSTREL 42FS;</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 50Ф;</source>
        <translation>OSTREL 50F;</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 52Ф</source>
        <translation>OSTREL 52F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 55Ф</source>
        <translation>OSTREL 55F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 55 v2 Ф</source>
        <translation>OSTREL 55 v2 F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 60Ф</source>
        <translation>OSTREL 60F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 77Ф</source>
        <translation>OSTREL 77F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 90Ф</source>
        <translation>OSTREL 90F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 91Ф</source>
        <translation>OSTREL 91F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 92Ф</source>
        <translation>OSTREL 92F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ Sigma 10</source>
        <translation>OSTREL Sigma 10</translation>
    </message>
    <message>
        <source>ОСТРЕЛ Sigma 7Ф</source>
        <translation>OSTREL Sigma 7F</translation>
    </message>
    <message>
        <source>ОСТРЕЛ Sigma 8Ф</source>
        <translation>OSTREL Sigma 8F</translation>
    </message>
    <message>
        <source>Казначей ФА</source>
        <translation>Kaznachey FA</translation>
    </message>
    <message>
        <source>ОСТРЕЛ 42ФА</source>
        <translation>OSTREL 42FA</translation>
    </message>
    <message>
        <source>ОСТРЕЛ СТБ 6Ф</source>
        <translation>OSTREL STB 6F</translation>
    </message>
    <message>
        <source>Подключение к Sigma</source>
        <translation>Connection to Sigma</translation>
    </message>
    <message>
        <source>Не удалось просканировать устройства</source>
        <translation>Could not scan for devices</translation>
    </message>
</context>
<context>
    <name>BasePrintFactory</name>
    <message>
        <source>&quot;%1&quot; произошла ошибка: %2</source>
        <translation>&quot;%1&quot;: an error occurred: %2</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Неизвестный тип устройства</source>
        <translation>Unknown device type</translation>
    </message>
</context>
<context>
    <name>BasePrintSettings</name>
    <message>
        <source>Принтер</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>ESC/POS</source>
        <translation>ESC/POS</translation>
    </message>
    <message>
        <source>Картинкой</source>
        <translation>As an image</translation>
    </message>
    <message>
        <source>Фиксированная длина</source>
        <translation>Fixed length</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Типы отчетов</source>
        <translation>Report types</translation>
    </message>
    <message>
        <source>Предчек</source>
        <translation>Pre-check</translation>
    </message>
    <message>
        <source>Цех</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Отчёты</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>Слип банковский (эквайринг)</source>
        <translation>Bank slip (acquiring)</translation>
    </message>
    <message>
        <source>Чек ЕГАИС</source>
        <translation>EGAIS receipt</translation>
    </message>
    <message>
        <source>Шаблон фискального чека</source>
        <translation>Fiscal receipt template</translation>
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
        <source>Ширина ленты</source>
        <translation>Tape width</translation>
    </message>
    <message>
        <source>Дополнительные настройки</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>Время между частями изображения, мс.</source>
        <translation>Delay between image parts, ms</translation>
    </message>
    <message>
        <source>Ожидание принтера, мс.</source>
        <translation>Printer timeout, ms</translation>
    </message>
    <message>
        <source>Денежный ящик</source>
        <translation>Cash drawer</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>IP порт</source>
        <translation>IP port</translation>
    </message>
    <message>
        <source>Текстом</source>
        <translation>As text</translation>
    </message>
    <message>
        <source>Ширина ленты в пикселях</source>
        <translation>Tape width in pixels</translation>
    </message>
    <message>
        <source>Системный принтер</source>
        <translation>System printer</translation>
    </message>
    <message>
        <source>ККТ принтер</source>
        <translation>Register printer</translation>
    </message>
    <message>
        <source>Название ККТ</source>
        <translation>Register name</translation>
    </message>
    <message>
        <source>ZPL</source>
        <translation>ZPL</translation>
    </message>
    <message>
        <source>Тип ленты</source>
        <translation>Tape type</translation>
    </message>
    <message>
        <source>Разрешение</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Высота этикетки</source>
        <translation>Label height</translation>
    </message>
    <message>
        <source>Непрерывная лента</source>
        <translation>Continuous tape</translation>
    </message>
    <message>
        <source>Имя не может быть пустым</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>Имя уже занято</source>
        <translation>The name is already taken</translation>
    </message>
    <message>
        <source>Выберите ККТ</source>
        <translation>Choose a register</translation>
    </message>
    <message>
        <source>Выберите принтер</source>
        <translation>Choose a printer</translation>
    </message>
</context>
<context>
    <name>BaseSettings</name>
    <message>
        <source>ККТ</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Острел</source>
        <translation>OSTREL</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Юридическое лицо</source>
        <translation>Legal entity</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Денежный ящик</source>
        <translation>Cash drawer</translation>
    </message>
    <message>
        <source>Кассатка</source>
        <translation>Kassatka</translation>
    </message>
    <message>
        <source>Имя не может быть пустым</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>Имя уже занято</source>
        <translation>The name is already taken</translation>
    </message>
    <message>
        <source>Необходимо указать юр.лицо</source>
        <translation>A legal entity is required</translation>
    </message>
    <message>
        <source>Юр.лицо уже занято</source>
        <translation>The legal entity is already taken</translation>
    </message>
    <message>
        <source>Юр.лицо не найдено</source>
        <translation>Legal entity not found</translation>
    </message>
</context>
<context>
    <name>BusinessAccessService</name>
    <message>
        <source>Невалидный заказ</source>
        <translation>Invalid order</translation>
    </message>
</context>
<context>
    <name>BusinessRules</name>
    <message>
        <source>Данный клиент зарегистрирован.</source>
        <translation>This customer is already registered.</translation>
    </message>
    <message>
        <source>Данный номер телефона занят.</source>
        <translation>This phone number is already taken.</translation>
    </message>
    <message>
        <source>Данный email занят.</source>
        <translation>This email is already taken.</translation>
    </message>
    <message>
        <source>Данный номер карты занят.</source>
        <translation>This card number is already taken.</translation>
    </message>
    <message>
        <source>Маркировка не прошла проверку: </source>
        <translation>The marking check failed: </translation>
    </message>
    <message>
        <source>есть заблокированные товары</source>
        <translation>some goods are blocked</translation>
    </message>
    <message>
        <source>есть товары не прошедшие проверку</source>
        <translation>some goods failed the check</translation>
    </message>
    <message>
        <source>неизвестный статус</source>
        <translation>unknown status</translation>
    </message>
    <message>
        <source>есть товары ожидающие проверку</source>
        <translation>some goods are awaiting the check</translation>
    </message>
</context>
<context>
    <name>ChangeDeliveryOrderStatusFlow</name>
    <message>
        <source>Неудалось найти заказ</source>
        <translation>Could not find the order</translation>
    </message>
</context>
<context>
    <name>ChangeParametersOrderFlow</name>
    <message>
        <source>Заказ не найден</source>
        <translation>Order not found</translation>
    </message>
    <message>
        <source>Невозможно изменить заказ</source>
        <translation>The order cannot be changed</translation>
    </message>
</context>
<context>
    <name>ClockRefusalWarning</name>
    <message>
        <source>Изменения терминала %1 отложены: их время %2, на этом устройстве %3. Изменения, опережающие часы этого устройства больше чем на 10 минут, применяются, когда часы их догонят, а больше чем на сутки не применяются.</source>
        <translation>The changes of terminal %1 were put off: they are dated %2, this device says %3. Changes more than 10 minutes ahead of this device&apos;s clock are applied once the clock catches up with them; those more than a day ahead are not applied.</translation>
    </message>
</context>
<context>
    <name>ClearOrderFlow</name>
    <message>
        <source>Невозможно очистить заказ</source>
        <translation>The order cannot be cleared</translation>
    </message>
</context>
<context>
    <name>CrashDumpService</name>
    <message>
        <source>Программа неожиданно завершилась</source>
        <translation>The program ended unexpectedly</translation>
    </message>
    <message>
        <source>Отправить информацию о сбое?</source>
        <translation>Send the crash report?</translation>
    </message>
    <message>
        <source>Лог падения отправлен</source>
        <translation>The crash report has been sent</translation>
    </message>
</context>
<context>
    <name>CreateKegFlow</name>
    <message>
        <source>Кран не найден</source>
        <translation>Tap not found</translation>
    </message>
    <message>
        <source>К крану уже подключена кега</source>
        <translation>A keg is already connected to the tap</translation>
    </message>
    <message>
        <source>Номенклатура не найден</source>
        <translation>Item not found</translation>
    </message>
    <message>
        <source>Номенклатура не является кегой</source>
        <translation>The item is not a keg</translation>
    </message>
</context>
<context>
    <name>CreateOrderFlow</name>
    <message>
        <source>Невозможно создать!</source>
        <translation>Cannot create!</translation>
    </message>
</context>
<context>
    <name>DeleteBookingTableFlow</name>
    <message>
        <source>Не удалось удалить бронирование</source>
        <translation>Could not delete the reservation</translation>
    </message>
    <message>
        <source>Не найдено бронирование</source>
        <translation>Reservation not found</translation>
    </message>
    <message>
        <source>Не найден заказ</source>
        <translation>Order not found</translation>
    </message>
</context>
<context>
    <name>DeleteKegFlow</name>
    <message>
        <source>Не удалось найти кегу</source>
        <translation>Could not find the keg</translation>
    </message>
</context>
<context>
    <name>DesktopSerialPort</name>
    <message>
        <source>Нет ошибок</source>
        <translation>No errors</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Нет прав</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>Ошибка при открытии порта</source>
        <translation>Error opening the port</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>Ошибка чтения</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>Ресурс не найден</source>
        <translation>Resource not found</translation>
    </message>
    <message>
        <source>Неподдерживаемая операция</source>
        <translation>Unsupported operation</translation>
    </message>
    <message>
        <source>Время вышло</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>Неудалось открыть порт</source>
        <translation>Could not open the port</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>DetachKegFlow</name>
    <message>
        <source>Неудалось найти кег</source>
        <translation>Could not find the keg</translation>
    </message>
</context>
<context>
    <name>DialogFooter</name>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancelled</translation>
    </message>
</context>
<context>
    <name>DiscountReceiptFlow</name>
    <message>
        <source>Невозможно изменить заказ!</source>
        <translation>The order cannot be changed!</translation>
    </message>
</context>
<context>
    <name>EditKegFlow</name>
    <message>
        <source>Кега не найдена</source>
        <translation>Keg not found</translation>
    </message>
</context>
<context>
    <name>FlowSteps</name>
    <message>
        <source>Сервер не доступен</source>
        <translation>The server is not available</translation>
    </message>
    <message>
        <source>Неудалось найти заказ</source>
        <translation>Could not find the order</translation>
    </message>
    <message>
        <source>Не удалось напечатать предчек</source>
        <translation>Could not print the pre-check</translation>
    </message>
    <message>
        <source>Заказ не найден</source>
        <translation>Order not found</translation>
    </message>
    <message>
        <source>Не удалось распечатать отчет</source>
        <translation>Could not print the report</translation>
    </message>
    <message>
        <source>Ккт не найдены</source>
        <translation>No registers found</translation>
    </message>
    <message>
        <source>Не удалось напечатать X-отчет</source>
        <translation>Could not print the X report</translation>
    </message>
    <message>
        <source>Нет принтеров для печати</source>
        <translation>No printers to print on</translation>
    </message>
    <message>
        <source>Проверьте настройки принтеров</source>
        <translation>Check the printer settings</translation>
    </message>
    <message>
        <source>Команда прервана</source>
        <translation>The command was interrupted</translation>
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
</context>
<context>
    <name>FreeDiscountItemFlow</name>
    <message>
        <source>Невозможно изменить заказ!</source>
        <translation>The order cannot be changed!</translation>
    </message>
</context>
<context>
    <name>FreeDiscountReceiptFlow</name>
    <message>
        <source>Невозможно изменить заказ!</source>
        <translation>The order cannot be changed!</translation>
    </message>
</context>
<context>
    <name>GeneralShiftClosedDialog</name>
    <message>
        <source>Общая смена не открыта</source>
        <translation>The general shift is not open</translation>
    </message>
    <message>
        <source>Сообщите администратору или откройте общую смену на главном терминале</source>
        <translation>Tell the administrator or open the general shift on the main terminal</translation>
    </message>
</context>
<context>
    <name>IDevice</name>
    <message>
        <source>Невозможно установить соединение с ККТ %1</source>
        <translation>Cannot connect to the register %1</translation>
    </message>
    <message>
        <source>Не удалось выполнить диагностику ОФД</source>
        <translation>The OFD diagnostics could not be run</translation>
    </message>
    <message>
        <source>Код ошибки: %1</source>
        <translation>Error code: %1</translation>
    </message>
</context>
<context>
    <name>IDiscountFlow</name>
    <message>
        <source>Не найдены позиции</source>
        <translation>No items found</translation>
    </message>
    <message>
        <source>Невозможно применить скидку!</source>
        <translation>The discount cannot be applied!</translation>
    </message>
    <message>
        <source>Невозможно применить скидку</source>
        <translation>The discount cannot be applied</translation>
    </message>
    <message>
        <source>Неверный размер скидки</source>
        <translation>Invalid discount amount</translation>
    </message>
</context>
<context>
    <name>IService</name>
    <message>
        <source>Операция недоступна</source>
        <translation>Operation not available</translation>
    </message>
</context>
<context>
    <name>ItemFlow</name>
    <message>
        <source>Неверное количество</source>
        <translation>Invalid quantity</translation>
    </message>
</context>
<context>
    <name>KassatkaSettings</name>
    <message>
        <source>Адрес кассы</source>
        <translation>Register address</translation>
    </message>
    <message>
        <source>Облачная касса</source>
        <translation>Cloud register</translation>
    </message>
    <message>
        <source>Id пользователя</source>
        <translation>User ID</translation>
    </message>
    <message>
        <source>Имя устройства</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>Сертификат</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>Приватный ключ</source>
        <translation>Private key</translation>
    </message>
    <message>
        <source>Не задан адрес</source>
        <translation>No address given</translation>
    </message>
    <message>
        <source>Не задано имя устройства</source>
        <translation>No device name given</translation>
    </message>
    <message>
        <source>Не задан id пользователя</source>
        <translation>No user ID given</translation>
    </message>
</context>
<context>
    <name>Kkt::KktFactory</name>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Текущий пользователь</source>
        <translation>Current user</translation>
    </message>
    <message>
        <source>без ошибок</source>
        <translation>no errors</translation>
    </message>
</context>
<context>
    <name>Kkt::KktSettings</name>
    <message>
        <source>Текущий пользователь</source>
        <translation>Current user</translation>
    </message>
</context>
<context>
    <name>FiscalKktService</name>
    <message>
        <source>Чек пробит (документ %1), фискальный признак не прочитан</source>
        <translation>The receipt was made (document %1), its fiscal sign was not read</translation>
    </message>
</context>
<context>
    <name>Kkt::Service</name>
    <message>
        <source>Код ошибки: %1</source>
        <translation>Error code: %1</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Задача не найдена</source>
        <translation>Task not found</translation>
    </message>
    <message>
        <source>Задача уже выполнена</source>
        <translation>The task is already done</translation>
    </message>
    <message>
        <source>Задача уже повторяется</source>
        <translation>The task is being repeated already</translation>
    </message>
    <message>
        <source>Результат задачи неизвестен, проверьте ККТ</source>
        <translation>The outcome of the task is unknown: check the register</translation>
    </message>
    <message>
        <source>ККТ не найден</source>
        <translation>Register not found</translation>
    </message>
    <message>
        <source>Не удалось повторить задачу</source>
        <translation>Could not repeat the task</translation>
    </message>
    <message>
        <source>Изменился заводской номер для ККТ: &apos;%1&apos;</source>
        <translation>The register&apos;s serial number has changed: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Старый: %1
 Новый: %2</source>
        <translation>Old: %1
 New: %2</translation>
    </message>
    <message>
        <source>Неудалось прочитать настройки ККТ: %1</source>
        <translation>Could not read the register settings: %1</translation>
    </message>
    <message>
        <source>Неизвестная ошибка ККТ</source>
        <translation>Unknown register error</translation>
    </message>
    <message>
        <source>Не удалось закрыть смену</source>
        <translation>Could not close the shift</translation>
    </message>
    <message>
        <source>Смена закрыта</source>
        <translation>The shift is closed</translation>
    </message>
    <message>
        <source>Не удалось открыть смену</source>
        <translation>Could not open the shift</translation>
    </message>
    <message>
        <source>Смена открыта</source>
        <translation>The shift is open</translation>
    </message>
    <message>
        <source>Не удалось выполнить диагностику ОФД</source>
        <translation>Could not run the OFD diagnostics</translation>
    </message>
    <message>
        <source>Не удалось напечатать X-отчет</source>
        <translation>Could not print the X report</translation>
    </message>
    <message>
        <source>Время на ККТ &apos;%1&apos; неправильное</source>
        <translation>The clock of the register &apos;%1&apos; is wrong</translation>
    </message>
    <message>
        <source>Закройте смену на ККТ и синхронизируйте время</source>
        <translation>Close the shift on the register and synchronise the clock</translation>
    </message>
    <message>
        <source>Синхронизировать время?</source>
        <translation>Synchronise the clock?</translation>
    </message>
    <message>
        <source>Не удалось синхронизировать время. ККТ не найдена.</source>
        <translation>Could not synchronise the clock. Register not found.</translation>
    </message>
    <message>
        <source>Время на ККТ &apos;%1&apos; не синхронизировано</source>
        <translation>The clock of the register &apos;%1&apos; is not synchronised</translation>
    </message>
    <message>
        <source>Время на ККТ &apos;%1&apos; синхронизировано</source>
        <translation>The clock of the register &apos;%1&apos; is synchronised</translation>
    </message>
    <message>
        <source>Не удалось синхронизировать время(%1).Проверьте ККТ.</source>
        <translation>Could not synchronise the clock (%1). Check the register.</translation>
    </message>
    <message>
        <source>Не удалось синхронизировать время</source>
        <translation>Could not synchronise the clock</translation>
    </message>
    <message>
        <source>Не удалось синхронизировать время. Проверьте ККТ.</source>
        <translation>Could not synchronise the clock. Check the register.</translation>
    </message>
    <message>
        <source>Код ошибки: %1 (Задание %2) </source>
        <translation>Error code: %1 (task %2) </translation>
    </message>
    <message>
        <source>Выполнено %1 из %2 заданий</source>
        <translation>%1 of %2 tasks done</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не удалось напечатать документ</source>
        <translation>Could not print the document</translation>
    </message>
    <message>
        <source>Задача записана без списка команд ККТ и не может быть повторена</source>
        <translation>The task was stored without its list of register commands and cannot be repeated</translation>
    </message>
</context>
<context>
    <name>KktDevice</name>
    <message>
        <source>Срочная замена КС (до окончания срока действия 3 дня)</source>
        <translation>Replace the crypto module urgently (3 days until it expires)</translation>
    </message>
    <message>
        <source>Исчерпание ресурса КС (до окончания срока действия 30 дней)</source>
        <translation>Crypto module nearly exhausted (30 days until it expires)</translation>
    </message>
    <message>
        <source>Переполнение памяти ФН (Архив ФН заполнен на 90 %)</source>
        <translation>Fiscal drive memory nearly full (archive 90 % full)</translation>
    </message>
    <message>
        <source>Превышено время ожидания ответа ОФД</source>
        <translation>The OFD did not answer in time</translation>
    </message>
    <message>
        <source>Критическая ошибка ФН</source>
        <translation>Critical fiscal drive error</translation>
    </message>
    <message>
        <source>ККТ не готов, возможно не заданы настройки</source>
        <translation>The register is not ready: its settings may be missing</translation>
    </message>
    <message>
        <source>Операция не поддерживается</source>
        <translation>Operation not supported</translation>
    </message>
    <message>
        <source>Неизвестная ошибка ККТ</source>
        <translation>Unknown register error</translation>
    </message>
    <message>
        <source>Отсутствует канал связи</source>
        <translation>No communication channel</translation>
    </message>
    <message>
        <source>выполнение задачи отменено, ККТ занят</source>
        <translation>task cancelled, the register is busy</translation>
    </message>
</context>
<context>
    <name>LirionDriver</name>
    <message>
        <source>Нет ответа от драйвера ККТ</source>
        <translation>No answer from the register driver</translation>
    </message>
</context>
<context>
    <name>LirionSettings</name>
    <message>
        <source>Интерфейс</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>COM порт</source>
        <translation>COM port</translation>
    </message>
    <message>
        <source>Скорость передачи данных</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>IP порт</source>
        <translation>IP port</translation>
    </message>
    <message>
        <source>Не задан IP адресс</source>
        <translation>No IP address given</translation>
    </message>
    <message>
        <source>Не задан порт</source>
        <translation>No port given</translation>
    </message>
</context>
<context>
    <name>LogService</name>
    <message>
        <source>Не удалось отправить логи: %1</source>
        <translation>Could not send the logs: %1</translation>
    </message>
</context>
<context>
    <name>NVAPIException</name>
    <message>
        <source>Требуется uuid</source>
        <translation>A uuid is required</translation>
    </message>
    <message>
        <source>Запрос на регистрацию уже отправлен</source>
        <translation>The registration request has already been sent</translation>
    </message>
    <message>
        <source>Терминал с таким uuid уже зарегистрирован в системе</source>
        <translation>A terminal with this uuid is already registered</translation>
    </message>
    <message>
        <source>X-App требуется в заголовке</source>
        <translation>The X-App header is required</translation>
    </message>
    <message>
        <source>X-Version-Name требуется в заголовке</source>
        <translation>The X-Version-Name header is required</translation>
    </message>
    <message>
        <source>X-Version-Code требуется в заголовке</source>
        <translation>The X-Version-Code header is required</translation>
    </message>
    <message>
        <source>Версия программы устарела, обновите программу</source>
        <translation>This version of the program is outdated: update the program</translation>
    </message>
</context>
<context>
    <name>NVNotifyDot</name>
    <message>
        <source>99+</source>
        <translation>99+</translation>
    </message>
</context>
<context>
    <name>NVTitleValueText</name>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
</context>
<context>
    <name>NVToolBar</name>
    <message>
        <source>left</source>
        <translation>left</translation>
    </message>
    <message>
        <source>right</source>
        <translation>right</translation>
    </message>
</context>
<context>
    <name>NVVirtualKeyboard</name>
    <message>
        <source>Ввод</source>
        <translation>Enter</translation>
    </message>
</context>
<context>
    <name>NVVirtualNumpad</name>
    <message>
        <source>Ввод</source>
        <translation>Enter</translation>
    </message>
</context>
<context>
    <name>NetworkException</name>
    <message>
        <source>Cервер отказал в подключении</source>
        <translation>The server refused the connection</translation>
    </message>
    <message>
        <source>Cервер преждевременно разорвал соединение</source>
        <translation>The server closed the connection prematurely</translation>
    </message>
    <message>
        <source>Имя хоста не найдено</source>
        <translation>Host name not found</translation>
    </message>
    <message>
        <source>Время ожидания подключения к серверу истекло</source>
        <translation>The connection to the server timed out</translation>
    </message>
    <message>
        <source>Запрос был отменен</source>
        <translation>The request was cancelled</translation>
    </message>
    <message>
        <source>Не удалось установить связь по протоколу SSL/TLS</source>
        <translation>The SSL/TLS handshake failed</translation>
    </message>
    <message>
        <source>Соединение было прервано из-за отключения от сети</source>
        <translation>The connection was broken because the network went down</translation>
    </message>
    <message>
        <source>Запрос в настоящее время запрещен из-за политики платформы</source>
        <translation>The request is currently forbidden by the platform policy</translation>
    </message>
    <message>
        <source>Слишком много перенаправлений</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с зашифрованного протокола (https) на незашифрованный (http)</source>
        <translation>While following redirects, the network access API found a redirect from an encrypted protocol (https) to an unencrypted one (http)</translation>
    </message>
    <message>
        <source>В подключении к прокси-серверу было отказано</source>
        <translation>The proxy server refused the connection</translation>
    </message>
    <message>
        <source>Прокси-сервер преждевременно разорвал соединение</source>
        <translation>The proxy server closed the connection prematurely</translation>
    </message>
    <message>
        <source>Имя прокси-сервера не было найдено</source>
        <translation>The proxy host name was not found</translation>
    </message>
    <message>
        <source>Время ожидания подключения к прокси-серверу истекло,</source>
        <translation>The connection to the proxy server timed out,</translation>
    </message>
    <message>
        <source>Прокси-сервер требует аутентификации для выполнения запроса</source>
        <translation>The proxy server requires authentication for the request</translation>
    </message>
    <message>
        <source>Неизвестная ошибка прокси</source>
        <translation>Unknown proxy error</translation>
    </message>
    <message>
        <source>Требуется авторизация</source>
        <translation>Authorisation required</translation>
    </message>
    <message>
        <source>Запрошенная операция с удаленным контентом запрещена</source>
        <translation>The requested operation on the remote content is forbidden</translation>
    </message>
    <message>
        <source>Контент не был найден на сервере</source>
        <translation>The content was not found on the server</translation>
    </message>
    <message>
        <source>Требуется аутентификация</source>
        <translation>Authentication required</translation>
    </message>
    <message>
        <source>Запрос не удалось отправить повторно</source>
        <translation>The request could not be sent again</translation>
    </message>
    <message>
        <source>Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.</source>
        <translation>The request could not be completed due to a conflict with the current state of the resource.</translation>
    </message>
    <message>
        <source>запрошенный ресурс больше не доступен на сервере</source>
        <translation>the requested resource is no longer available on the server</translation>
    </message>
    <message>
        <source>Неизвестная ошибка запроса</source>
        <translation>Unknown request error</translation>
    </message>
    <message>
        <source>Неизвестный протокол</source>
        <translation>Unknown protocol</translation>
    </message>
    <message>
        <source>Операция невалидна на уровне протокола (%1)</source>
        <translation>The operation is invalid for the protocol (%1)</translation>
    </message>
    <message>
        <source>Ошибка протокола</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <source>Внутрення ошибка сервера</source>
        <translation>Internal server error</translation>
    </message>
    <message>
        <source>Сервер не поддерживает функциональность, необходимую для выполнения запроса.</source>
        <translation>The server does not support the functionality needed for the request.</translation>
    </message>
    <message>
        <source>В данный момент сервер не может обработать запрос.</source>
        <translation>The server cannot handle the request at the moment.</translation>
    </message>
    <message>
        <source>Неизвестная ошибка сервера</source>
        <translation>Unknown server error</translation>
    </message>
    <message>
        <source>Неизвестный тип данных от сервера</source>
        <translation>Unknown data type from the server</translation>
    </message>
    <message>
        <source>Неудалось разобрать ответ от сервера</source>
        <translation>Could not parse the server answer</translation>
    </message>
    <message>
        <source>Ответ сервера не того вида, что ожидался</source>
        <translation>The server answer is not of the expected form</translation>
    </message>
    <message>
        <source>Неизвестная ошибка сети</source>
        <translation>Unknown network error</translation>
    </message>
</context>
<context>
    <name>Nordek::ComDriver</name>
    <message>
        <source>Команда слишком длинная</source>
        <translation>The command is too long</translation>
    </message>
    <message>
        <source>Неверный кадр ответа</source>
        <translation>Invalid answer frame</translation>
    </message>
</context>
<context>
    <name>Nordek::IDriver</name>
    <message>
        <source>Не удалось отправить</source>
        <translation>Could not send</translation>
    </message>
    <message>
        <source>Истек таймаут</source>
        <translation>Timed out</translation>
    </message>
</context>
<context>
    <name>Nordek::KktDevice</name>
    <message>
        <source>ККТ не готов, возможно не заданы настройки</source>
        <translation>The register is not ready: its settings may be missing</translation>
    </message>
    <message>
        <source>ответ ККТ не разобран</source>
        <translation>the register&apos;s answer could not be read</translation>
    </message>
    <message>
        <source>Команда отправлена, ответ ККТ не получен (%1): результат неизвестен</source>
        <translation>The command was sent and no answer came from the register (%1): the outcome is unknown</translation>
    </message>
    <message>
        <source>ответ ККТ не относится к команде</source>
        <translation>the register&apos;s answer does not belong to the command</translation>
    </message>
    <message>
        <source>Ответ ККТ не получен (%1), чек не пробит</source>
        <translation>No answer came from the register (%1); the receipt was not made</translation>
    </message>
    <message>
        <source>итог чека в ККТ %1 не равен сумме позиций %2</source>
        <translation>the register&apos;s receipt total %1 differs from the sum of the lines %2</translation>
    </message>
    <message>
        <source>Итог чека в ККТ %1 не равен сумме позиций %2, чек отменён</source>
        <translation>The register&apos;s receipt total %1 differs from the sum of the lines %2; the receipt was cancelled</translation>
    </message>
</context>
<context>
    <name>OpenOrderBookingFlow</name>
    <message>
        <source>Не удалось подтвердить бронирование</source>
        <translation>Could not confirm the reservation</translation>
    </message>
    <message>
        <source>Не найден заказ</source>
        <translation>Order not found</translation>
    </message>
</context>
<context>
    <name>Ostrel::KktDevice</name>
    <message>
        <source>ККТ не готов, возможно не заданы настройки</source>
        <translation>The register is not ready: its settings may be missing</translation>
    </message>
    <message>
        <source>выполнение задачи отменено, ККТ занят</source>
        <translation>task cancelled, the register is busy</translation>
    </message>
</context>
<context>
    <name>OstrelKkt_Driver</name>
    <message>
        <source>Драйвер ККТ вернул %1 без кода ошибки</source>
        <translation>The register driver returned %1 without an error code</translation>
    </message>
    <message>
        <source>драйвер ККТ не ответил за %1 с (%2)</source>
        <translation>the register driver did not answer within %1 s (%2)</translation>
    </message>
    <message>
        <source>изменение настроек отменено, ККТ занят</source>
        <translation>settings change cancelled, the register is busy</translation>
    </message>
    <message>
        <source>подключение отменено, ККТ занят</source>
        <translation>connection cancelled, the register is busy</translation>
    </message>
    <message>
        <source>отключение отменено, ККТ занят</source>
        <translation>disconnection cancelled, the register is busy</translation>
    </message>
    <message>
        <source>выполнение задачи отменено, ККТ занят</source>
        <translation>task cancelled, the register is busy</translation>
    </message>
</context>
<context>
    <name>Printing::PrintFactory</name>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
</context>
<context>
    <name>Printing::PrintService</name>
    <message>
        <source>Неудалось прочесть настройки принтеров: %1</source>
        <translation>Could not read the printer settings: %1</translation>
    </message>
    <message>
        <source>Не удалось напечатать документ</source>
        <translation>Could not print the document</translation>
    </message>
    <message>
        <source>Не удалось произвести печать: %1</source>
        <translation>Could not print: %1</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Действие не поддерживается</source>
        <translation>Action not supported</translation>
    </message>
    <message>
        <source>Не удалось открыть денежный ящик</source>
        <translation>Could not open the cash drawer</translation>
    </message>
    <message>
        <source>Денежный ящик открыт</source>
        <translation>The cash drawer is open</translation>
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
    <name>PrintingException</name>
    <message>
        <source>Принтер не выбран</source>
        <translation>No printer chosen</translation>
    </message>
    <message>
        <source>Принтер не подключен</source>
        <translation>The printer is not connected</translation>
    </message>
    <message>
        <source>Настройки принтера не найдены</source>
        <translation>Printer settings not found</translation>
    </message>
    <message>
        <source>Не удалось запросить состояние принтера</source>
        <translation>Could not query the printer state</translation>
    </message>
    <message>
        <source>Невозможно создать документ, данные повреждены</source>
        <translation>Cannot create the document: the data is damaged</translation>
    </message>
    <message>
        <source>Нет элементов для печати</source>
        <translation>Nothing to print</translation>
    </message>
    <message>
        <source>Неизвестная ошибка принтера</source>
        <translation>Unknown printer error</translation>
    </message>
    <message>
        <source>Проверьте настройки принтера</source>
        <translation>Check the printer settings</translation>
    </message>
    <message>
        <source>Проверьте принтер</source>
        <translation>Check the printer</translation>
    </message>
    <message>
        <source>Проверьте базу данных</source>
        <translation>Check the database</translation>
    </message>
</context>
<context>
    <name>ReadyDiscountItemFlow</name>
    <message>
        <source>Невозможно изменить заказ!</source>
        <translation>The order cannot be changed!</translation>
    </message>
    <message>
        <source>Невозможно применить скидку</source>
        <translation>The discount cannot be applied</translation>
    </message>
    <message>
        <source>Цена должна быть выше минимальной</source>
        <translation>The price must be above the minimum</translation>
    </message>
</context>
<context>
    <name>RemoveOrderFlow</name>
    <message>
        <source>Невозможно удалить заказ!</source>
        <translation>The order cannot be deleted!</translation>
    </message>
    <message>
        <source>Заказ не найден!</source>
        <translation>Order not found!</translation>
    </message>
</context>
<context>
    <name>SaveWarehouseApiFlow</name>
    <message>
        <source>Дата проведения не может быть раньше разрешенной</source>
        <translation>The posting date cannot be before the allowed date</translation>
    </message>
    <message>
        <source>Входящая дата не может быть раньше разрешенной</source>
        <translation>The incoming date cannot be before the allowed date</translation>
    </message>
</context>
<context>
    <name>SelectOrderFlow</name>
    <message>
        <source>Заказ не найден</source>
        <translation>Order not found</translation>
    </message>
</context>
<context>
    <name>StatusDialog</name>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
</context>
<context>
    <name>SyncModel</name>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>UndoDiscountItemFlow</name>
    <message>
        <source>Невозможно изменить заказ</source>
        <translation>The order cannot be changed</translation>
    </message>
    <message>
        <source>Невозможно отменить скидку</source>
        <translation>The discount cannot be cancelled</translation>
    </message>
</context>
<context>
    <name>UndoDiscountReceiptFlow</name>
    <message>
        <source>Невозможно изменить заказ</source>
        <translation>The order cannot be changed</translation>
    </message>
    <message>
        <source>Невозможно отменить скидку</source>
        <translation>The discount cannot be cancelled</translation>
    </message>
    <message>
        <source>Невозможно отменить скидку клиента</source>
        <translation>The customer&apos;s discount cannot be cancelled</translation>
    </message>
</context>
<context>
    <name>UpdateTerminalService</name>
    <message>
        <source>Доступно обновление</source>
        <translation>An update is available</translation>
    </message>
    <message>
        <source>Обновление готово к установке. Перезапустить?</source>
        <translation>The update is ready to install. Restart?</translation>
    </message>
</context>
<context>
    <name>UserAccessService</name>
    <message>
        <source>Доступ не определен</source>
        <translation>Access not defined</translation>
    </message>
</context>
<context>
    <name>WebSocketClient</name>
    <message>
        <source>Превышено время ожидание подключения к:</source>
        <translation>Timed out connecting to:</translation>
    </message>
    <message>
        <source>Попробуйте в другой раз</source>
        <translation>Try again later</translation>
    </message>
    <message>
        <source>Превышено время ожидания ответа</source>
        <translation>Timed out waiting for the answer</translation>
    </message>
    <message>
        <source>Сервер не доступен</source>
        <translation>The server is not available</translation>
    </message>
</context>
<context>
    <name>WebSocketIOHandler</name>
    <message>
        <source>Не удалось сохранить изменения для отправки на сервер</source>
        <translation>Could not store the changes for sending to the server</translation>
    </message>
    <message>
        <source>Загрузка данных уже идёт</source>
        <translation>Data is already loading</translation>
    </message>
</context>
<context>
    <name>Kkt::IDevice</name>
    <message>
        <source>ККТ %1 не отвечает: %2</source>
        <translation>The fiscal register %1 does not answer: %2</translation>
    </message>
    <message>
        <source>Связь с ККТ прервана после отправки команды: ККТ могла её выполнить. Проверьте ККТ, прежде чем повторять.</source>
        <translation>The link to the fiscal register broke after the command was sent: the register may have done it. Check the register before trying again.</translation>
    </message>
    <message>
        <source>Связь с ККТ прервана после отправки чека: чек мог быть пробит. Проверьте последний документ ККТ, прежде чем повторять.</source>
        <translation>The link to the fiscal register broke after the receipt was sent: the receipt may have been made. Check the register&apos;s last document before trying again.</translation>
    </message>
    <message>
        <source>ККТ отключена до ответа на команду</source>
        <translation>The register was disconnected before it answered the command</translation>
    </message>
    <message>
        <source>Не удалось выполнить диагностику ОФД</source>
        <translation>The OFD diagnostics could not be run</translation>
    </message>
    <message>
        <source>Код ошибки: %1</source>
        <translation>Error code: %1</translation>
    </message>
    <message>
        <source>Невозможно установить соединение с ККТ %1</source>
        <translation>Cannot connect to the register %1</translation>
    </message>
    <message>
        <source>Это семейство ККТ не печатает текст из программы</source>
        <translation>this register family prints no text from the program</translation>
    </message>
    <message>
        <source>Это семейство ККТ не печатает документы картинкой</source>
        <translation>this register family does not print documents as pictures</translation>
    </message>
    <message>
        <source>ККТ не сообщила ширину ленты в точках: документ картинкой не напечатан</source>
        <translation>the register reported no paper width in dots: the document was not printed as a picture</translation>
    </message>
    <message>
        <source>Документ не удалось нарисовать картинкой: он не напечатан</source>
        <translation>the document could not be drawn as a picture: it was not printed</translation>
    </message>
    <message>
        <source>Задача не записана в журнал ККТ и не отправлена</source>
        <translation>The task was not written to the register journal and was not sent</translation>
    </message>
    <message>
        <source>начало проверки кода маркировки</source>
        <translation>the start of the marking code check</translation>
    </message>
    <message>
        <source>запрос результата проверки</source>
        <translation>the check result request</translation>
    </message>
    <message>
        <source>отказ от кода маркировки</source>
        <translation>the marking code decline</translation>
    </message>
    <message>
        <source>принятие кода маркировки</source>
        <translation>the marking code acceptance</translation>
    </message>
    <message>
        <source>Задача прервана: журнал ККТ не записан</source>
        <translation>The task was cut short: the register journal could not be written</translation>
    </message>
    <message>
        <source>Задача прервана: журнал ККТ не записан (%1)</source>
        <translation>The task was cut short: the register journal could not be written (%1)</translation>
    </message>
    <message>
        <source>%1. На ККТ отправлено: %2</source>
        <translation>%1. Sent to the register: %2</translation>
    </message>
</context>
<context>
    <name>KassatkaKkt_driver</name>
    <message>
        <source>Связь с ККТ прервана после отправки запроса: результат неизвестен</source>
        <translation>The link to the fiscal register broke after the request was sent: the outcome is unknown</translation>
    </message>
    <message>
        <source>Ответ ККТ не разобран: результат неизвестен</source>
        <translation>The fiscal register&apos;s answer could not be read: the outcome is unknown</translation>
    </message>
    <message>
        <source>ККТ ответила ошибкой HTTP %1</source>
        <translation>The fiscal register answered with HTTP error %1</translation>
    </message>
    <message>
        <source>ответ ККТ слишком большой</source>
        <translation>the register&apos;s answer is too large</translation>
    </message>
    <message>
        <source>сертификат сервера ККТ не доверенный (самоподписанный или выдан неизвестным центром)</source>
        <translation>the register server&apos;s certificate is not trusted (self-signed or of an unknown authority)</translation>
    </message>
    <message>
        <source>сертификат сервера ККТ выдан другому хосту</source>
        <translation>the register server&apos;s certificate was made for another host</translation>
    </message>
    <message>
        <source>срок действия сертификата сервера ККТ истёк</source>
        <translation>the register server&apos;s certificate has expired</translation>
    </message>
    <message>
        <source>сервер ККТ отклонил сертификат клиента</source>
        <translation>the register server refused the client certificate</translation>
    </message>
    <message>
        <source>сертификат клиента или его ключ не заданы или не прочитаны</source>
        <translation>the client certificate or its key is not set or cannot be read</translation>
    </message>
    <message>
        <source>сервер ККТ закрыл соединение сразу после согласования TLS, возможно, отклонив сертификат клиента</source>
        <translation>the register server closed the link right after the TLS handshake, perhaps refusing the client certificate</translation>
    </message>
</context>
<context>
    <name>Kkt::BaseSettings</name>
    <message>
        <source>Юр.лицо не найдено</source>
        <translation>Legal entity not found</translation>
    </message>
    <message>
        <source>ККТ</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Острел</source>
        <translation>OSTREL</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Юридическое лицо</source>
        <translation>Legal entity</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Денежный ящик</source>
        <translation>Cash drawer</translation>
    </message>
    <message>
        <source>Кассатка</source>
        <translation>Kassatka</translation>
    </message>
    <message>
        <source>Имя не может быть пустым</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>Имя уже занято</source>
        <translation>The name is already taken</translation>
    </message>
    <message>
        <source>Необходимо указать юр.лицо</source>
        <translation>A legal entity is required</translation>
    </message>
    <message>
        <source>Юр.лицо уже занято</source>
        <translation>The legal entity is already taken</translation>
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
        <source>принтер принимает данные слишком медленно</source>
        <translation>the printer takes the data too slowly</translation>
    </message>
    <message>
        <source>ошибка сети: %1</source>
        <translation>network error: %1</translation>
    </message>
</context>
<context>
    <name>Kassatka::KktDevice</name>
    <message>
        <source>Срочная замена КС (до окончания срока действия 3 дня)</source>
        <translation>Replace the crypto module urgently (3 days until it expires)</translation>
    </message>
    <message>
        <source>Исчерпание ресурса КС (до окончания срока действия 30 дней)</source>
        <translation>Crypto module nearly exhausted (30 days until it expires)</translation>
    </message>
    <message>
        <source>Переполнение памяти ФН (Архив ФН заполнен на 90 %)</source>
        <translation>Fiscal drive memory nearly full (archive 90 % full)</translation>
    </message>
    <message>
        <source>Превышено время ожидания ответа ОФД</source>
        <translation>The OFD did not answer in time</translation>
    </message>
    <message>
        <source>Критическая ошибка ФН</source>
        <translation>Critical fiscal drive error</translation>
    </message>
    <message>
        <source>ККТ не готов, возможно не заданы настройки</source>
        <translation>The register is not ready: its settings may be missing</translation>
    </message>
    <message>
        <source>Операция не поддерживается</source>
        <translation>Operation not supported</translation>
    </message>
    <message>
        <source>Неизвестная ошибка ККТ</source>
        <translation>Unknown register error</translation>
    </message>
    <message>
        <source>Отсутствует канал связи</source>
        <translation>No communication channel</translation>
    </message>
</context>
<context>
    <name>Kkt::BaseFactory</name>
    <message>
        <source>Не удалось установить соединение с ККТ &quot;%1&quot; и прочитать настройки</source>
        <translation>Could not connect to the register &quot;%1&quot; and read its settings</translation>
    </message>
    <message>
        <source>Проверьте соединение</source>
        <translation>Check the connection</translation>
    </message>
    <message>
        <source>Неизвестный тип устройства</source>
        <translation>Unknown device type</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Устройство занято, попробуйте позже</source>
        <translation>The device is busy, try again later</translation>
    </message>
</context>
<context>
    <name>KktPrintingShared::DesktopSerialPort</name>
    <message>
        <source>Нет ошибок</source>
        <translation>No errors</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Нет прав</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>Ошибка при открытии порта</source>
        <translation>Error opening the port</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>Ошибка чтения</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>Ресурс не найден</source>
        <translation>Resource not found</translation>
    </message>
    <message>
        <source>Неподдерживаемая операция</source>
        <translation>Unsupported operation</translation>
    </message>
    <message>
        <source>Время вышло</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>Неудалось открыть порт</source>
        <translation>Could not open the port</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>KktPrintingShared::NetworkException</name>
    <message>
        <source>Cервер отказал в подключении</source>
        <translation>The server refused the connection</translation>
    </message>
    <message>
        <source>Cервер преждевременно разорвал соединение</source>
        <translation>The server closed the connection prematurely</translation>
    </message>
    <message>
        <source>Имя хоста не найдено</source>
        <translation>Host name not found</translation>
    </message>
    <message>
        <source>Время ожидания подключения к серверу истекло</source>
        <translation>The connection to the server timed out</translation>
    </message>
    <message>
        <source>Запрос был отменен</source>
        <translation>The request was cancelled</translation>
    </message>
    <message>
        <source>Не удалось установить связь по протоколу SSL/TLS</source>
        <translation>The SSL/TLS handshake failed</translation>
    </message>
    <message>
        <source>Соединение было прервано из-за отключения от сети</source>
        <translation>The connection was broken because the network went down</translation>
    </message>
    <message>
        <source>Запрос в настоящее время запрещен из-за политики платформы</source>
        <translation>The request is currently forbidden by the platform policy</translation>
    </message>
    <message>
        <source>Слишком много перенаправлений</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с зашифрованного протокола (https) на незашифрованный (http)</source>
        <translation>While following redirects, the network access API found a redirect from an encrypted protocol (https) to an unencrypted one (http)</translation>
    </message>
    <message>
        <source>В подключении к прокси-серверу было отказано</source>
        <translation>The proxy server refused the connection</translation>
    </message>
    <message>
        <source>Прокси-сервер преждевременно разорвал соединение</source>
        <translation>The proxy server closed the connection prematurely</translation>
    </message>
    <message>
        <source>Имя прокси-сервера не было найдено</source>
        <translation>The proxy host name was not found</translation>
    </message>
    <message>
        <source>Время ожидания подключения к прокси-серверу истекло,</source>
        <translation>The connection to the proxy server timed out,</translation>
    </message>
    <message>
        <source>Прокси-сервер требует аутентификации для выполнения запроса</source>
        <translation>The proxy server requires authentication for the request</translation>
    </message>
    <message>
        <source>Неизвестная ошибка прокси</source>
        <translation>Unknown proxy error</translation>
    </message>
    <message>
        <source>Требуется авторизация</source>
        <translation>Authorisation required</translation>
    </message>
    <message>
        <source>Запрошенная операция с удаленным контентом запрещена</source>
        <translation>The requested operation on the remote content is forbidden</translation>
    </message>
    <message>
        <source>Контент не был найден на сервере</source>
        <translation>The content was not found on the server</translation>
    </message>
    <message>
        <source>Требуется аутентификация</source>
        <translation>Authentication required</translation>
    </message>
    <message>
        <source>Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.</source>
        <translation>The request could not be completed due to a conflict with the current state of the resource.</translation>
    </message>
    <message>
        <source>запрошенный ресурс больше не доступен на сервере</source>
        <translation>the requested resource is no longer available on the server</translation>
    </message>
    <message>
        <source>Неизвестная ошибка запроса</source>
        <translation>Unknown request error</translation>
    </message>
    <message>
        <source>Неизвестный протокол</source>
        <translation>Unknown protocol</translation>
    </message>
    <message>
        <source>Ошибка протокола</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <source>Внутрення ошибка сервера</source>
        <translation>Internal server error</translation>
    </message>
    <message>
        <source>Сервер не поддерживает функциональность, необходимую для выполнения запроса.</source>
        <translation>The server does not support the functionality needed for the request.</translation>
    </message>
    <message>
        <source>В данный момент сервер не может обработать запрос.</source>
        <translation>The server cannot handle the request at the moment.</translation>
    </message>
    <message>
        <source>Неизвестная ошибка сервера</source>
        <translation>Unknown server error</translation>
    </message>
    <message>
        <source>Неизвестная ошибка сети</source>
        <translation>Unknown network error</translation>
    </message>
</context>
<context>
    <name>Lirion::KktDevice</name>
    <message>
        <source>ККТ не готов, возможно не заданы настройки</source>
        <translation>The register is not ready: its settings may be missing</translation>
    </message>
    <message>
        <source>Неизвестная ошибка ККТ</source>
        <translation>Unknown register error</translation>
    </message>
</context>
<context>
    <name>Printing::BasePrintFactory</name>
    <message>
        <source>&quot;%1&quot; произошла ошибка: %2</source>
        <translation>&quot;%1&quot;: an error occurred: %2</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Неизвестный тип устройства</source>
        <translation>Unknown device type</translation>
    </message>
</context>
<context>
    <name>Printing::KktPrinter</name>
    <message>
        <source>ответ ККТ не получен: проверьте, напечатан ли документ</source>
        <translation>no answer from the register: check whether the document was printed</translation>
    </message>
    <message>
        <source>ККТ принтера не найдена в списке ККТ</source>
        <translation>the printer&apos;s register is not in the register list</translation>
    </message>
    <message>
        <source>неизвестный способ печати на ККТ: «%1»</source>
        <translation>unknown register print mode: “%1”</translation>
    </message>
    <message>
        <source>ККТ не напечатала документ (код ошибки %1)</source>
        <translation>the register did not print the document (error code %1)</translation>
    </message>
</context>
<context>
    <name>Printing::BasePrintSettings</name>
    <message>
        <source>Принтер</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>ESC/POS</source>
        <translation>ESC/POS</translation>
    </message>
    <message>
        <source>Картинкой</source>
        <translation>As an image</translation>
    </message>
    <message>
        <source>Фиксированная длина</source>
        <translation>Fixed length</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Типы отчетов</source>
        <translation>Report types</translation>
    </message>
    <message>
        <source>Предчек</source>
        <translation>Pre-check</translation>
    </message>
    <message>
        <source>Цех</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Отчёты</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>Слип банковский (эквайринг)</source>
        <translation>Bank slip (acquiring)</translation>
    </message>
    <message>
        <source>Чек ЕГАИС</source>
        <translation>EGAIS receipt</translation>
    </message>
    <message>
        <source>Шаблон фискального чека</source>
        <translation>Fiscal receipt template</translation>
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
        <source>Ширина ленты</source>
        <translation>Tape width</translation>
    </message>
    <message>
        <source>Дополнительные настройки</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>Время между частями изображения, мс.</source>
        <translation>Delay between image parts, ms</translation>
    </message>
    <message>
        <source>Ожидание принтера, мс.</source>
        <translation>Printer timeout, ms</translation>
    </message>
    <message>
        <source>Денежный ящик</source>
        <translation>Cash drawer</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>IP порт</source>
        <translation>IP port</translation>
    </message>
    <message>
        <source>Текстом</source>
        <translation>As text</translation>
    </message>
    <message>
        <source>Ширина ленты в пикселях</source>
        <translation>Tape width in pixels</translation>
    </message>
    <message>
        <source>Системный принтер</source>
        <translation>System printer</translation>
    </message>
    <message>
        <source>ККТ принтер</source>
        <translation>Register printer</translation>
    </message>
    <message>
        <source>Название ККТ</source>
        <translation>Register name</translation>
    </message>
    <message>
        <source>ZPL</source>
        <translation>ZPL</translation>
    </message>
    <message>
        <source>Тип ленты</source>
        <translation>Tape type</translation>
    </message>
    <message>
        <source>Разрешение</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Высота этикетки</source>
        <translation>Label height</translation>
    </message>
    <message>
        <source>Непрерывная лента</source>
        <translation>Continuous tape</translation>
    </message>
    <message>
        <source>Имя не может быть пустым</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>Имя уже занято</source>
        <translation>The name is already taken</translation>
    </message>
    <message>
        <source>Выберите ККТ</source>
        <translation>Choose a register</translation>
    </message>
    <message>
        <source>Выберите принтер</source>
        <translation>Choose a printer</translation>
    </message>
</context>
</TS>
