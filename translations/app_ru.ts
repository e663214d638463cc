<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>AuthMachine</name>
    <message>
        <source>The service did not accept the sign-in. Check the e-mail and password.</source>
        <translation>Сервис не принял вход. Проверьте e-mail и пароль.</translation>
    </message>
    <message>
        <source>The service sent an answer that could not be read. Try again later.</source>
        <translation>Сервис прислал ответ, который не удалось прочитать. Попробуйте позже.</translation>
    </message>
</context>
<context>
    <name>AuthorizationRepository</name>
    <message>
        <source>The service could not sign you in (error %1). Try again later.</source>
        <translation>Сервис не смог выполнить вход (ошибка %1). Попробуйте позже.</translation>
    </message>
    <message>
        <source>The service did not answer in time. Check your connection and try again.</source>
        <translation>Сервис не ответил вовремя. Проверьте подключение и попробуйте снова.</translation>
    </message>
    <message>
        <source>A secure connection to the service could not be made (%1).</source>
        <translation>Не удалось установить защищённое соединение с сервисом (%1).</translation>
    </message>
    <message>
        <source>Could not connect to the service (%1). Check your connection and try again.</source>
        <translation>Не удалось подключиться к сервису (%1). Проверьте подключение и попробуйте снова.</translation>
    </message>
</context>
<context>
    <name>LoadingInfo</name>
    <message>
        <source>Initializing</source>
        <translation>Инициализация</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Загрузка</translation>
    </message>
    <message>
        <source> of </source>
        <translation> из </translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Категории</translation>
    </message>
    <message>
        <source>Quick Responses</source>
        <translation>Быстрые ответы</translation>
    </message>
</context>
<context>
    <name>UpdateService</name>
    <message>
        <source>Version %1 is available.</source>
        <translation>Доступна версия %1.</translation>
    </message>
</context>
<context>
    <name>gpt::AsnwerArea</name>
    <message>
        <source>Copy the answer</source>
        <translation>Скопировать ответ</translation>
    </message>
    <message>
        <source>Enter a question for a neural network
and press Enter</source>
        <translation>Введите вопрос для нейросети
и нажмите Enter</translation>
    </message>
    <message>
        <source>The answer could not be received. Try again later.</source>
        <translation>Не удалось получить ответ. Попробуйте позже.</translation>
    </message>
</context>
<context>
    <name>gpt::Dropdown</name>
    <message>
        <source>Model</source>
        <translation>Модель</translation>
    </message>
</context>
<context>
    <name>gpt::GPTScreen</name>
    <message>
        <source>The bots could not be loaded. Try again later.</source>
        <translation>Не удалось загрузить ботов. Попробуйте позже.</translation>
    </message>
</context>
<context>
    <name>gpt::Loaded</name>
    <message>
        <source>Answer</source>
        <translation>Ответ</translation>
    </message>
</context>
<context>
    <name>gpt::ModelSelectionDropdown</name>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
</context>
<context>
    <name>gpt::NoBotsMessage</name>
    <message>
        <source>No bots with neural network models</source>
        <translation>Нет ботов с моделями нейросети</translation>
    </message>
    <message>
        <source>Setup instructions</source>
        <translation>Инструкция по настройке</translation>
    </message>
</context>
<context>
    <name>ui::AuthBody</name>
    <message>
        <source>Your session has ended. Please sign in again.</source>
        <translation>Ваш сеанс завершён. Войдите снова.</translation>
    </message>
    <message>
        <source>The sign-in cannot be remembered on this desktop: it has no secure password store.</source>
        <translation>Вход нельзя запомнить на этом компьютере: в нём нет защищённого хранилища паролей.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Forgot Password?</source>
        <translation>Забыли пароль?</translation>
    </message>
    <message>
        <source>Remain in the system</source>
        <translation>Оставаться в системе</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
</context>
<context>
    <name>ui::SettingsScreen</name>
    <message>
        <source>Current version</source>
        <translation>Текущая версия</translation>
    </message>
    <message>
        <source>Update categories</source>
        <translation>Обновить категории</translation>
    </message>
    <message>
        <source>Check update</source>
        <translation>Проверить обновление</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>%1 is held by another program.</source>
        <translation>Комбинация %1 занята другой программой.</translation>
    </message>
    <message>
        <source>%1 is held by another program; %2 stays in use.</source>
        <translation>Комбинация %1 занята другой программой; остаётся %2.</translation>
    </message>
    <message>
        <source>Escape hides the window and cannot show it.</source>
        <translation>Escape скрывает окно и не может его показывать.</translation>
    </message>
    <message>
        <source>Add Ctrl, Alt, Shift or Meta (a single key would be taken from your typing everywhere).</source>
        <translation>Добавьте Ctrl, Alt, Shift или Meta (одна клавиша перестала бы печататься во всех программах).</translation>
    </message>
    <message>
        <source>This combination cannot be used as a shortcut.</source>
        <translation>Эту комбинацию нельзя использовать как сочетание клавиш.</translation>
    </message>
    <message>
        <source>The shortcut is registered with the X server.</source>
        <translation>Сочетание клавиш зарегистрировано на X-сервере.</translation>
    </message>
    <message>
        <source>The shortcut is registered through the desktop portal; your desktop may ask to confirm it.</source>
        <translation>Сочетание клавиш зарегистрировано через портал рабочего стола; система может попросить его подтвердить.</translation>
    </message>
    <message>
        <source>No system-wide shortcut is in use. Bind a shortcut in your desktop's keyboard settings to the command: zentaly_assistant --toggle</source>
        <translation>Глобальное сочетание клавиш не используется. Назначьте сочетание в настройках клавиатуры рабочего стола для команды: zentaly_assistant --toggle</translation>
    </message>
    <message>
        <source>Shortcut that shows the window</source>
        <translation>Сочетание клавиш для показа окна</translation>
    </message>
    <message>
        <source>Paste into the active window</source>
        <translation>Вставлять в активное окно</translation>
    </message>
    <message>
        <source>Keys cannot be sent to other windows in this session; the response is only copied.</source>
        <translation>В этом сеансе нельзя отправлять клавиши другим окнам; ответ только копируется.</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Запускать при входе в систему</translation>
    </message>
    <message>
        <source>The start-up entry could not be changed: %1</source>
        <translation>Не удалось изменить запись автозапуска: %1</translation>
    </message>
    <message>
        <source>The version of the program that is running</source>
        <translation>Версия запущенной программы</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>The language of the program</source>
        <translation>Язык программы</translation>
    </message>
    <message>
        <source>Download the quick responses again</source>
        <translation>Заново загрузить быстрые ответы</translation>
    </message>
    <message>
        <source>Look for a newer version of the program</source>
        <translation>Проверить, есть ли новая версия программы</translation>
    </message>
    <message>
        <source>Sign out of this account</source>
        <translation>Выйти из этой учётной записи</translation>
    </message>
    <message>
        <source>Click, then press the new combination; it takes effect at once</source>
        <translation>Нажмите здесь, затем новую комбинацию; она сразу начнёт действовать</translation>
    </message>
    <message>
        <source>After Enter copies a response, paste it into the window you came from; the response stays in the clipboard too</source>
        <translation>После того как Enter скопирует ответ, вставить его в окно, из которого вы пришли; ответ остаётся и в буфере обмена</translation>
    </message>
    <message>
        <source>Start the program when you log in to the desktop</source>
        <translation>Запускать программу при входе в рабочий стол</translation>
    </message>
    <message>
        <source>Shortcut status</source>
        <translation>Состояние сочетания клавиш</translation>
    </message>
    <message>
        <source>How the shortcut is registered</source>
        <translation>Как зарегистрировано сочетание клавиш</translation>
    </message>
    <message>
        <source>The shortcut is registered with the X server, which sees it only while one of its windows has the focus. For every window, bind a shortcut in your desktop's keyboard settings to the command: zentaly_assistant --toggle</source>
        <translation>Сочетание клавиш зарегистрировано на X-сервере, который видит его, только пока фокус у одного из его окон. Чтобы оно работало во всех окнах, назначьте сочетание в настройках клавиатуры рабочего стола для команды: zentaly_assistant --toggle</translation>
    </message>
</context>
<context>
    <name>ui::UpdateDialog</name>
    <message>
        <source>Check update</source>
        <translation>Проверить обновление</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>The update check failed</source>
        <translation>Не удалось проверить обновления</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>Доступна версия %1</translation>
    </message>
    <message>
        <source>You have version %1.</source>
        <translation>У вас версия %1.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Скачать</translation>
    </message>
    <message>
        <source>You're up to date</source>
        <translation>У вас последняя версия</translation>
    </message>
    <message>
        <source>Version %1 is the newest.</source>
        <translation>Версия %1 — самая новая.</translation>
    </message>
</context>
<context>
    <name>ui::WindowFrameControl</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Свернуть</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>ui::EmptyTreeMessage</name>
    <message>
        <source>No quick answers yet</source>
        <translation>Eще нет быстрых ответов</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Редактировать</translation>
    </message>
</context>
<context>
    <name>ui::QuickResponsesSearchView</name>
    <message>
        <source>Nothing was found in the tree for the request</source>
        <translation>В древе БО ничего не найдено по запросу</translation>
    </message>
</context>
<context>
    <name>ui::QuickResponsesView</name>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
</context>
<context>
    <name>ui::TreeOrGPT</name>
    <message>
        <source>Quick Responses</source>
        <translation>Быстрые ответы</translation>
    </message>
    <message>
        <source>Neural network</source>
        <translation>Нейросеть</translation>
    </message>
</context>
<context>
    <name>ui::LoadingInfo</name>
    <message>
        <source>Try again</source>
        <translation>Повторить</translation>
    </message>
</context>
<context>
    <name>DownloadFailure</name>
    <message>
        <source>The quick responses could not be downloaded: the service sent an answer that cannot be read.</source>
        <translation>Не удалось загрузить быстрые ответы: сервис прислал ответ, который невозможно прочитать.</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded: the service cannot be reached. Check the connection.</source>
        <translation>Не удалось загрузить быстрые ответы: сервис недоступен. Проверьте подключение.</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded: the service refused access (error %1).</source>
        <translation>Не удалось загрузить быстрые ответы: сервис отказал в доступе (ошибка %1).</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded: the service answered with error %1.</source>
        <translation>Не удалось загрузить быстрые ответы: сервис ответил ошибкой %1.</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded.</source>
        <translation>Не удалось загрузить быстрые ответы.</translation>
    </message>
</context>
<context>
    <name>ui::ConnectionIndicator</name>
    <message>
        <source>Connecting…</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Переподключение…</translation>
    </message>
    <message>
        <source>Offline since %1</source>
        <translation>Нет связи с %1</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Нет связи</translation>
    </message>
    <message>
        <source>Changes made on the service reach this window when the connection is back.</source>
        <translation>Изменения, сделанные в сервисе, появятся здесь, когда связь восстановится.</translation>
    </message>
    <message>
        <source>Lists not updated</source>
        <translation>Списки не обновлены</translation>
    </message>
</context>
<context>
    <name>ui::ErrorLogButton</name>
    <message>
        <source>Error log</source>
        <translation>Журнал ошибок</translation>
    </message>
</context>
<context>
    <name>ui::TextFieldButtonVisibilityPassword</name>
    <message>
        <source>Show password</source>
        <translation>Показать пароль</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Скрыть пароль</translation>
    </message>
</context>
</TS>
