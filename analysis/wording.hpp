#pragma once
// What the plain libraries report as data, worded for the windows' boxes and
// the precision view. One place for every such sentence.

#include <QString>

#include "chart_data.hpp"
#include "csv_table.hpp"
#include "log_file.hpp"
#include "precision.hpp"

namespace analysis {

// Why a file is not a table (after "파일 읽기 오류: ").
QString read_error_text(const ReadError& error);

// Why a raw NMEA log gives no table (after "파일 읽기 오류: ").
QString read_error_text(const raw::RawReadError& error);
// Why an opened file gave no log; empty when it did or was cancelled.
QString log_file_error_text(const LogFileResult& result);

// What went wrong inside a raw log without spoiling it, as one short note;
// empty when nothing did.
QString problems_text(const LogFile& log);

// A clock cell that is no clock reading (after "오류: ").
QString clock_cell_text(const NotAClockReading& error);

// Why a log gives no precision report (after "정밀도 분석을 할 수 없습니다: ").
QString no_report_text(const precision::NoReport& why);

}  // namespace analysis
