#pragma once
// "정밀도 분석": the precision report of the loaded log, its deviation
// scatter (east against north in metres, equal scales, coloured by fix
// quality, with the CEP50 and CEP95 circles) and the horizontal deviation over
// time. Computed when first shown, and again for another reference point.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "csv_table.hpp"
#include "dialogs.hpp"

class QBoxLayout;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace analysis {

class PrecisionView : public QWidget {
    Q_OBJECT
public:
    // `folder` is where the scatter's picture is offered to be saved.
    PrecisionView(Dialogs& dialogs, std::shared_ptr<const Table> table, const QString& folder);

    // The log reported on, and a second compared with it (none: nullptr),
    // named in the report's two columns and the charts' legends. Clears what
    // was computed.
    void set_logs(std::shared_ptr<const Table> first, std::shared_ptr<const Table> second = {},
                  const QStringList& names = {});

    // A short line under the report on what was wrong in the log itself (a
    // raw log's bad checksums, gaps...); hidden when empty.
    void set_note(const QString& note);

    // Computes the report against the chosen reference and draws both charts.
    void compute();
    bool computed() const { return computed_; }

    QRadioButton* mean_choice = nullptr;
    QRadioButton* typed_choice = nullptr;
    QLineEdit* ref_lat = nullptr;
    QLineEdit* ref_lon = nullptr;
    QLineEdit* ref_alt = nullptr;
    QPushButton* btn_compute = nullptr;
    QPushButton* btn_copy = nullptr;
    QPushButton* btn_save_png = nullptr;
    QPlainTextEdit* report_box = nullptr;         // the report, or the first log's
    QPlainTextEdit* second_report_box = nullptr;  // the second log's, lined up with the first's
    QLabel* log_note = nullptr;
    QCustomPlot* scatter = nullptr;
    QCustomPlot* over_time = nullptr;

private:
    void copy_report();
    void save_scatter();

    Dialogs& dialogs_;
    std::shared_ptr<const Table> table_;
    std::shared_ptr<const Table> second_;
    QStringList names_;
    std::array<std::string, 2> last_texts_;  // the two reports last computed, for the clipboard
    QBoxLayout* body_ = nullptr;
    QBoxLayout* charts_ = nullptr;
    QString folder_;
    bool computed_ = false;
};

}  // namespace analysis
