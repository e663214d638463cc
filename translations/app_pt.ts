<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT" sourcelanguage="en">
<context>
    <name>AuthMachine</name>
    <message>
        <source>The service did not accept the sign-in. Check the e-mail and password.</source>
        <translation>O serviço não aceitou o login. Verifique o e-mail e a senha.</translation>
    </message>
    <message>
        <source>The service sent an answer that could not be read. Try again later.</source>
        <translation>O serviço enviou uma resposta que não pôde ser lida. Tente novamente mais tarde.</translation>
    </message>
</context>
<context>
    <name>AuthorizationRepository</name>
    <message>
        <source>The service could not sign you in (error %1). Try again later.</source>
        <translation>O serviço não conseguiu fazer o seu login (erro %1). Tente novamente mais tarde.</translation>
    </message>
    <message>
        <source>The service did not answer in time. Check your connection and try again.</source>
        <translation>O serviço não respondeu a tempo. Verifique sua conexão e tente novamente.</translation>
    </message>
    <message>
        <source>A secure connection to the service could not be made (%1).</source>
        <translation>Não foi possível estabelecer uma conexão segura com o serviço (%1).</translation>
    </message>
    <message>
        <source>Could not connect to the service (%1). Check your connection and try again.</source>
        <translation>Não foi possível conectar ao serviço (%1). Verifique sua conexão e tente novamente.</translation>
    </message>
</context>
<context>
    <name>LoadingInfo</name>
    <message>
        <source>Initializing</source>
        <translation>Inicializando</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Carregando</translation>
    </message>
    <message>
        <source> of </source>
        <translation> de </translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Categorias</translation>
    </message>
    <message>
        <source>Quick Responses</source>
        <translation>Respostas rápidas</translation>
    </message>
</context>
<context>
    <name>UpdateService</name>
    <message>
        <source>Version %1 is available.</source>
        <translation>A versão %1 está disponível.</translation>
    </message>
</context>
<context>
    <name>gpt::AsnwerArea</name>
    <message>
        <source>Copy the answer</source>
        <translation>Copiar a resposta</translation>
    </message>
    <message>
        <source>Enter a question for a neural network
and press Enter</source>
        <translation>Insira uma pergunta para a rede neural
e pressione Enter</translation>
    </message>
    <message>
        <source>The answer could not be received. Try again later.</source>
        <translation>Não foi possível receber a resposta. Tente novamente mais tarde.</translation>
    </message>
</context>
<context>
    <name>gpt::Dropdown</name>
    <message>
        <source>Model</source>
        <translation>Modelo</translation>
    </message>
</context>
<context>
    <name>gpt::GPTScreen</name>
    <message>
        <source>The bots could not be loaded. Try again later.</source>
        <translation>Não foi possível carregar os bots. Tente novamente mais tarde.</translation>
    </message>
</context>
<context>
    <name>gpt::Loaded</name>
    <message>
        <source>Answer</source>
        <translation>Responder</translation>
    </message>
</context>
<context>
    <name>gpt::ModelSelectionDropdown</name>
    <message>
        <source>Default</source>
        <translation>Padrão</translation>
    </message>
</context>
<context>
    <name>gpt::NoBotsMessage</name>
    <message>
        <source>No bots with neural network models</source>
        <translation>Não há bots com modelos de redes neurais</translation>
    </message>
    <message>
        <source>Setup instructions</source>
        <translation>Instruções de configuração</translation>
    </message>
</context>
<context>
    <name>ui::AuthBody</name>
    <message>
        <source>Your session has ended. Please sign in again.</source>
        <translation>Sua sessão terminou. Faça login novamente.</translation>
    </message>
    <message>
        <source>The sign-in cannot be remembered on this desktop: it has no secure password store.</source>
        <translation>O login não pode ser lembrado neste computador: ele não tem um armazenamento seguro de senhas.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Senha</translation>
    </message>
    <message>
        <source>Forgot Password?</source>
        <translation>Esqueceu sua senha?</translation>
    </message>
    <message>
        <source>Remain in the system</source>
        <translation>Permaneça no sistema</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Conecte-se</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
</context>
<context>
    <name>ui::SettingsScreen</name>
    <message>
        <source>Current version</source>
        <translation>Versão Atual</translation>
    </message>
    <message>
        <source>Update categories</source>
        <translation>Atualizar categorias</translation>
    </message>
    <message>
        <source>Check update</source>
        <translation>Checar atualização</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>%1 is held by another program.</source>
        <translation>%1 está em uso por outro programa.</translation>
    </message>
    <message>
        <source>%1 is held by another program; %2 stays in use.</source>
        <translation>%1 está em uso por outro programa; %2 continua valendo.</translation>
    </message>
    <message>
        <source>Escape hides the window and cannot show it.</source>
        <translation>Escape esconde a janela e não pode mostrá-la.</translation>
    </message>
    <message>
        <source>Add Ctrl, Alt, Shift or Meta (a single key would be taken from your typing everywhere).</source>
        <translation>Adicione Ctrl, Alt, Shift ou Meta (uma tecla sozinha seria tirada da sua digitação em todos os programas).</translation>
    </message>
    <message>
        <source>This combination cannot be used as a shortcut.</source>
        <translation>Esta combinação não pode ser usada como atalho.</translation>
    </message>
    <message>
        <source>The shortcut is registered with the X server.</source>
        <translation>O atalho está registrado no servidor X.</translation>
    </message>
    <message>
        <source>The shortcut is registered through the desktop portal; your desktop may ask to confirm it.</source>
        <translation>O atalho está registrado pelo portal da área de trabalho; o sistema pode pedir para confirmá-lo.</translation>
    </message>
    <message>
        <source>No system-wide shortcut is in use. Bind a shortcut in your desktop's keyboard settings to the command: zentaly_assistant --toggle</source>
        <translation>Nenhum atalho global está em uso. Crie um atalho nas configurações de teclado da sua área de trabalho para o comando: zentaly_assistant --toggle</translation>
    </message>
    <message>
        <source>Shortcut that shows the window</source>
        <translation>Atalho que mostra a janela</translation>
    </message>
    <message>
        <source>Paste into the active window</source>
        <translation>Colar na janela ativa</translation>
    </message>
    <message>
        <source>Keys cannot be sent to other windows in this session; the response is only copied.</source>
        <translation>Nesta sessão não é possível enviar teclas para outras janelas; a resposta é apenas copiada.</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Iniciar ao entrar no sistema</translation>
    </message>
    <message>
        <source>The start-up entry could not be changed: %1</source>
        <translation>Não foi possível alterar a entrada de inicialização: %1</translation>
    </message>
    <message>
        <source>The version of the program that is running</source>
        <translation>A versão do programa em execução</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>The language of the program</source>
        <translation>O idioma do programa</translation>
    </message>
    <message>
        <source>Download the quick responses again</source>
        <translation>Baixar as respostas rápidas novamente</translation>
    </message>
    <message>
        <source>Look for a newer version of the program</source>
        <translation>Procurar uma versão mais nova do programa</translation>
    </message>
    <message>
        <source>Sign out of this account</source>
        <translation>Sair desta conta</translation>
    </message>
    <message>
        <source>Click, then press the new combination; it takes effect at once</source>
        <translation>Clique e pressione a nova combinação; ela vale imediatamente</translation>
    </message>
    <message>
        <source>After Enter copies a response, paste it into the window you came from; the response stays in the clipboard too</source>
        <translation>Depois que Enter copiar uma resposta, colá-la na janela de onde você veio; a resposta também fica na área de transferência</translation>
    </message>
    <message>
        <source>Start the program when you log in to the desktop</source>
        <translation>Iniciar o programa ao entrar na área de trabalho</translation>
    </message>
    <message>
        <source>Shortcut status</source>
        <translation>Estado do atalho</translation>
    </message>
    <message>
        <source>How the shortcut is registered</source>
        <translation>Como o atalho está registrado</translation>
    </message>
    <message>
        <source>The shortcut is registered with the X server, which sees it only while one of its windows has the focus. For every window, bind a shortcut in your desktop's keyboard settings to the command: zentaly_assistant --toggle</source>
        <translation>O atalho está registrado no servidor X, que só o vê enquanto uma das janelas dele tem o foco. Para todas as janelas, crie um atalho nas configurações de teclado da sua área de trabalho para o comando: zentaly_assistant --toggle</translation>
    </message>
</context>
<context>
    <name>ui::UpdateDialog</name>
    <message>
        <source>Check update</source>
        <translation>Checar atualização</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>The update check failed</source>
        <translation>A verificação de atualização falhou</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>A versão %1 está disponível</translation>
    </message>
    <message>
        <source>You have version %1.</source>
        <translation>Você tem a versão %1.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Baixar</translation>
    </message>
    <message>
        <source>You're up to date</source>
        <translation>Você está com a versão mais recente</translation>
    </message>
    <message>
        <source>Version %1 is the newest.</source>
        <translation>A versão %1 é a mais recente.</translation>
    </message>
</context>
<context>
    <name>ui::WindowFrameControl</name>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimizar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>ui::EmptyTreeMessage</name>
    <message>
        <source>No quick answers yet</source>
        <translation>Ainda não há respostas rápidas</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
</context>
<context>
    <name>ui::QuickResponsesSearchView</name>
    <message>
        <source>Nothing was found in the tree for the request</source>
        <translation>Nada foi encontrado na árvore para a solicitação</translation>
    </message>
</context>
<context>
    <name>ui::QuickResponsesView</name>
    <message>
        <source>Search</source>
        <translation>Procurar</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
    </message>
</context>
<context>
    <name>ui::TreeOrGPT</name>
    <message>
        <source>Quick Responses</source>
        <translation>Respostas rápidas</translation>
    </message>
    <message>
        <source>Neural network</source>
        <translation>Rede neural</translation>
    </message>
</context>
<context>
    <name>ui::LoadingInfo</name>
    <message>
        <source>Try again</source>
        <translation>Tentar novamente</translation>
    </message>
</context>
<context>
    <name>DownloadFailure</name>
    <message>
        <source>The quick responses could not be downloaded: the service sent an answer that cannot be read.</source>
        <translation>Não foi possível baixar as respostas rápidas: o serviço enviou uma resposta que não pode ser lida.</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded: the service cannot be reached. Check the connection.</source>
        <translation>Não foi possível baixar as respostas rápidas: o serviço está inacessível. Verifique a conexão.</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded: the service refused access (error %1).</source>
        <translation>Não foi possível baixar as respostas rápidas: o serviço recusou o acesso (erro %1).</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded: the service answered with error %1.</source>
        <translation>Não foi possível baixar as respostas rápidas: o serviço respondeu com o erro %1.</translation>
    </message>
    <message>
        <source>The quick responses could not be downloaded.</source>
        <translation>Não foi possível baixar as respostas rápidas.</translation>
    </message>
</context>
<context>
    <name>ui::ConnectionIndicator</name>
    <message>
        <source>Connecting…</source>
        <translation>Conectando…</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Reconectando…</translation>
    </message>
    <message>
        <source>Offline since %1</source>
        <translation>Offline desde %1</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Changes made on the service reach this window when the connection is back.</source>
        <translation>As alterações feitas no serviço chegam a esta janela quando a conexão voltar.</translation>
    </message>
    <message>
        <source>Lists not updated</source>
        <translation>Listas não atualizadas</translation>
    </message>
</context>
<context>
    <name>ui::ErrorLogButton</name>
    <message>
        <source>Error log</source>
        <translation>Registro de erros</translation>
    </message>
</context>
<context>
    <name>ui::TextFieldButtonVisibilityPassword</name>
    <message>
        <source>Show password</source>
        <translation>Mostrar senha</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Ocultar senha</translation>
    </message>
</context>
</TS>
