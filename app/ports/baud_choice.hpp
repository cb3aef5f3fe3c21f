#pragma once
// The baud box's "자동": the rate found by listening (baud::Search), and
// the window's words for how that went.

#include <QString>

#include "baud_search.hpp"

namespace port_list {

// The choice after the fixed rates.
inline const QString auto_baud = QStringLiteral("자동");

// Whether the baud box's text asks for the rate to be found.
bool is_auto_baud(const QString& text);

// The status line while the rate is searched for, and once it is found:
// "자동: 38400".
QString searching_status();
QString found_status(qint32 rate);

// Why no rate worked, after "연결 실패: ".
QString search_failure(baud::Failure failure);

}  // namespace port_list
