#pragma once

#include <string>

// The message texts of order execution, with their built-in defaults; the main window puts the
// translated texts in.
struct SignalTexts {
    std::string RS_Signal_Timeout =
        "Исчерпано время ожидания подтверждения реализации сигнала по инструменту";
    std::string RS_Signal_Incomplete = "Не удалось реализовать весь объем по инструменту";
    std::string RS_Signal_Failure = "Не удалось реализовать сигнал по инструменту";
    std::string RS_Signal_Error = "Ошибка при реализации сигнала по инструменту";
    std::string RS_Gorrick_Transaction_Error = "Ошибка передачи транзакции в Gorrick.dll";
    std::string RS_Ambrel_Timeout = "Нет ответа от Ambrel";
    std::string RS_MT4_Signal_Notification = "Отправлен сигнал";
    std::string RS_MT4_Signal_Notification_Buy = "купить";
    std::string RS_MT4_Signal_Notification_Sell = "продать";
    std::string RS_MT4_Signal_Notification_Vol = "объем";
    std::string RS_MT4_Signal_Notification_Price = "цена";
};
