#pragma once
// "두 파일 차이": where the second log lies from the first at the epochs the
// two share (the same receiver time, or for the recorder's logs the same
// second), east, north and up in metres, summed up and over time.

#include <QStringList>
#include <QWidget>
#include <memory>

#include "csv_table.hpp"

class QCustomPlot;
class QPlainTextEdit;

namespace analysis {

class CompareView : public QWidget {
    Q_OBJECT
public:
    CompareView();

    // The two logs, named as the window names them. Clears what was computed.
    void set_logs(std::shared_ptr<const Table> first, std::shared_ptr<const Table> second, const QStringList& names);
    // Matches the epochs, sums the differences up and draws them.
    void compute();
    bool computed() const { return computed_; }

    QPlainTextEdit* summary_box = nullptr;
    QCustomPlot* chart = nullptr;  // horizontal and vertical difference over time

private:
    std::shared_ptr<const Table> first_, second_;
    QStringList names_;
    bool computed_ = false;
};

}  // namespace analysis
