/*
 * Keeps the built-in message texts as a fixed table of key and text pairs. begin and end expose
 * the table as a range for iteration, and Text finds one entry by a linear scan from the start.
 */
#include "core/services/BuiltInTexts.h"

namespace kalvoris {

namespace {

// Adjacent string literals inside one entry are joined into a single text at compile time.
// Iteration yields the entries in the order written here, and Text returns the first entry whose
// key matches, so a key listed twice resolves to its earlier text.
const BuiltInTexts::Entry Table[] = {
    {"RS_DLL_Connect", "Соединение с Quik установлено"},
    {"RS_DLL_Disconnect", "Соединение с Quik разорвано"},
    {"RS_Quik_Connect", "Соединение Quik с сервером установлено"},
    {"RS_Quik_Disconnect", "Соединение Quik с сервером разорвано"},
    {"RS_File_Load_Error", "Ошибка загрузки файла"},
    {"RS_File_Save_Error", "Ошибка записи файла"},
    {"RS_Signal_Timeout",
     "Исчерпано время ожидания подтверждения реализации сигнала по инструменту"},
    {"RS_Signal_Incomplete", "Не удалось реализовать весь объем по инструменту"},
    {"RS_Signal_Failure", "Не удалось реализовать сигнал по инструменту"},
    {"RS_Signal_Error", "Ошибка при реализации сигнала по инструменту"},
    {"RS_Signal_Leg_Not_MT4",
     "Ведущим может быть только инструмент Meta Trader, ведущий режим выключен для инструмента"},
    {"RS_Signal_Unanswered",
     "Нет ответа на предыдущую команду, новая команда не отправлена по инструменту"},
    {"RS_MT4_Block_End", "Новые команды по инструменту не отправляются, пока ответ на предыдущую "
                         "не будет учтен или MetaTrader не будет отключен."},
    {"RS_MT4_Reply_Refused", "Недопустимый ответ Meta Trader отвергнут по инструменту"},
    {"RS_MT4_Refused_Block_End", "Новые команды по инструменту не отправляются, пока MetaTrader не "
                                 "сообщит позицию или не будет отключен."},
    {"RS_MT4_Position_Refused", "Недопустимая позиция Meta Trader отвергнута по инструменту"},
    {"RS_Signal_Outcome_Unknown",
     "Исход предыдущей заявки неизвестен, новая заявка не отправлена по инструменту"},
    {"RS_Quik_Block_End", "Новые заявки по инструменту не отправляются, пока заявка не появится в "
                          "таблице заявок, не придет ответ на нее или QUIK не будет отключен."},
    {"RS_Quik_Order_Row_Refused",
     "Строка таблицы заявок не распознана, новая заявка не отправлена по инструменту"},
    {"RS_Trade_Unavailable", "Кнопки торговли отключены: не удалось подготовить отправку заявок."},
    {"RS_Save_Settings_Notification", "Проект не сохранен."},
    {"RS_Save_Settings_Qst", "Сохранить проект?"},
    {"RS_Save_Data_Notification", "Исторические данные не сохранены."},
    {"RS_Save_Data_Qst", "Сохранить данные?"},
    {"RS_Save_Script_Notification", "Скрипт не сохранен."},
    {"RS_Save_Script_Qst", "Сохранить скрипт?"},
    {"RS_Script_Run", "Обработка скрипта запущена"},
    {"RS_Stop_Script", "Обработка скрипта остановлена"},
    {"RS_ID_Change", "Изменился ID терминала."},
    {"RS_Reconnect_MT4", "Для реал-тайм работы необходимо переустановить соединение с Meta Trader"},
    {"RS_Reconnect_Terminals",
     "Для реал-тайм работы необходимо переустановить соединение с терминалами:"},
    {"RS_TF_Clear_Data_Qst", "Изменился таймфрейм, очистить данные?"},
    {"RS_TF_Not_Offered", "Таймфрейма проекта нет в списке, принят таймфрейм"},
    {"RS_Value_Refused",
     "Значение из файла вне допустимых пределов, оставлено значение по умолчанию:"},
    {"RS_Clear_Data_Qst", "Изменились настройки торгового инструмента, очистить данные?"},
    {"RS_Real_Time_Conditions", "Для реал-тайм работы необходимо:"},
    {"RS_Real_Time_Cond1", "1) перезапустить экспорт таблиц по DDE в Quik"},
    {"RS_Real_Time_Cond2", "2) переустановить соединение с торговыми терминалами"},
    {"RS_Ambrel_Connection_Failure", "Не удалось установить соединение с Ambrel"},
    {"RS_Ambrel_Connect", "Соединение с Ambrel установлено"},
    {"RS_Gorrick_Error", "Ошибка при обращении к Gorrick.dll"},
    {"RS_Ambrel_Disconnect", "Соединение с Ambrel разорвано"},
    {"RS_MT4_Connection_Failure", "Не удалось установить соединение с Meta Trader"},
    {"RS_MT4_Connect", "Соединение с Meta Trader установлено"},
    {"RS_Ostrix_Error", "Ошибка при обращении к Ostrix.dll"},
    {"RS_MT4_Disconnect", "Соединение с Meta Trader разорвано"},
    {"RS_Saxo_Connection_Failure", "Не удалось установить соединение с SaxoTrader"},
    {"RS_Saxo_Connect", "Соединение с SaxoTrader установлено"},
    {"RS_Venlow_Error", "Ошибка при обращении к Venlow.dll"},
    {"RS_Saxo_Disconnect", "Соединение с SaxoTrader разорвано"},
    {"RS_Integral_Connection_Failure", "Не удалось установить соединение с Integral"},
    {"RS_Integral_Connect", "Соединение с Integral установлено"},
    {"RS_Integral_Disconnect", "Соединение с Integral разорвано"},
    {"RS_QuoteSpeed_Connection_Error", "Не удалось установить соединение с QuoteSpeed"},
    {"RS_QuoteSpeed_Connect", "Соединение с QuoteSpeed установлено"},
    {"RS_QuoteSpeed_DDE_Error", "Ошибка выполнения DDE транзакции с QuoteSpeed"},
    {"RS_QuoteSpeed_Disconnect", "Соединение с QuoteSpeed разорвано"},
    {"RS_CQGTrader_Connection_Error", "Не удалось установить соединение с CQG"},
    {"RS_CQGTrader_Connect", "Соединение с CQG установлено"},
    {"RS_CQGTrader_DDE_Error", "Ошибка выполнения DDE транзакции с CQG"},
    {"RS_CQGTrader_Disconnect", "Соединение с CQG разорвано"},
    {"RS_Rithmic_Connection_Failure", "Не удалось установить соединение с Rithmic"},
    {"RS_Rithmic_Connect", "Соединение с Rithmic установлено"},
    {"RS_Rithmic_Disconnect", "Соединение с Rithmic разорвано"},
    {"RS_dxFeed_Connection_Failure", "Не удалось установить соединение с dxFeed"},
    {"RS_dxFeed_Connect", "Соединение с dxFeed установлено"},
    {"RS_dxFeed_Disconnect", "Соединение с dxFeed разорвано"},
    {"RS_LMAX_Connection_Failure", "Не удалось установить соединение с LMAX"},
    {"RS_LMAX_Connect", "Соединение с LMAX установлено"},
    {"RS_LMAX_Disconnect", "Соединение с LMAX разорвано"},
    {"RS_Help_File_Absence", "Файл справки отсутствует"},
    {"RS_Help_Viewer_Absence", "Не удалось открыть справку: нет программы для просмотра файла"},
    {"RS_Chart_Popup_Params", "Параметры"},
    {"RS_Chart_Popup_Delete", "Удалить"},
    {"RS_Quik_Reset_Notification", "Выполнен сброс таблиц Quik"},
    {"RS_Gorrick_Transaction_Error", "Ошибка передачи транзакции в Gorrick.dll"},
    {"RS_Ambrel_Timeout", "Нет ответа от Ambrel"},
    {"RS_Ambrel_Outcome_Unknown", "Нет ответа от Ambrel, исход заявки неизвестен"},
    {"RS_MT4_Signal_Notification", "Отправлен сигнал"},
    {"RS_MT4_Signal_Notification_Buy", "купить"},
    {"RS_MT4_Signal_Notification_Sell", "продать"},
    {"RS_MT4_Signal_Notification_Vol", "объем"},
    {"RS_MT4_Signal_Notification_Price", "цена"},
    {"RS_Recompute_Data_Qst", "Изменились веса инструментов, пересчитать спред?"},
    {"RS_Project_Wizard_Qst", "Хотите воспользоваться Мастером создания проекта?"},
    {"RS_File_Overwrite_Qst", "Такой файл уже есть. Заменить его?"},
    {"RS_File_Left_Unread", "Файл не удалось прочитать, он оставлен как был:"},
    {"RS_Language_File_Kept", "Файл языка не в кодировке UTF-8 и оставлен как был:"},
    {"RS_DDE_Init_Error", "Не удалось выполнить инициализацию DDE"},
    {"RS_DDE_Service_Error", "Не удалось зарегистрировать имя DDE-сервиса"},
    {"RS_DDE_Path_Too_Long", "Путь сокета DDE-сервера длиннее, чем допускает система:"},
    {"RS_DDE_Path_Advice",
     "Задайте в переменной окружения XDG_RUNTIME_DIR папку с более коротким путём (или выберите "
     "более короткие KALVORIS_IPC_NS и имя DDE-сервиса в общих настройках) и перезапустите "
     "программу. До тех пор Quik не может передавать данные."},
};

} // namespace

const BuiltInTexts::Entry* BuiltInTexts::begin() {
    return Table;
}

const BuiltInTexts::Entry* BuiltInTexts::end() {
    // The element count comes from the array size, so any entry added to the table is covered
    // without another change.
    return Table + sizeof(Table) / sizeof(Table[0]);
}

std::string BuiltInTexts::Text(const std::string& key) {
    // Each step compares the whole key as a std::string against the entry's C string, so the cost
    // grows with the size of the table.
    for (const Entry* e = begin(); e != end(); ++e) {
        if (key == e->key)
            return e->text;
    }
    // An unknown key yields an empty string.
    return {};
}

} // namespace kalvoris
