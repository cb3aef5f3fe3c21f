#include "baud_choice.hpp"

#include <QStringList>

namespace port_list {

bool is_auto_baud(const QString& text) {
    return text.trimmed() == auto_baud;
}

QString searching_status() {
    return auto_baud + ": 속도 찾는 중";
}

QString found_status(qint32 rate) {
    return QString("%1: %2").arg(auto_baud).arg(rate);
}

QString search_failure(baud::Failure failure) {
    QStringList rates;
    for (const std::int32_t rate : baud::search_order) rates << QString::number(rate);
    const QString tried = QString(" (%1 bps 시도)").arg(rates.join(", "));
    switch (failure) {
        case baud::Failure::silent:
            return "자동 속도: 수신기에서 아무 데이터도 오지 않았습니다" + tried;
        case baud::Failure::no_nmea:
        case baud::Failure::none:
            break;
    }
    return "자동 속도: 어느 속도에서도 체크섬이 맞는 NMEA 문장을 읽지 못했습니다" + tried;
}

}  // namespace port_list
