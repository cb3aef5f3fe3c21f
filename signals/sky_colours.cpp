/*
 * Maps satellite systems and signal strengths to colours, and builds the short satellite names
 * with a cache of their laid-out text.
 */
#include "sky_colours.hpp"

#include <QHash>
#include <QString>

namespace sky_window {

QColor system_colour(sky::System system) {
    switch (system) {
        case sky::System::gps:
            return {31, 119, 180};  // blue
        case sky::System::sbas:
            return {127, 127, 127};  // grey
        case sky::System::glonass:
            return {214, 39, 40};  // red
        case sky::System::galileo:
            return {44, 160, 44};  // green
        case sky::System::beidou:
            return {255, 127, 14};  // orange
        case sky::System::qzss:
            return {148, 103, 189};  // violet
        case sky::System::navic:
            return {140, 86, 75};  // brown
    }
    // Reached only by a value outside the cases above.
    return Qt::black;
}

QColor strength_colour(int cn0) {
    if (cn0 < 30) return {217, 83, 79};
    if (cn0 <= 40) return {240, 173, 78};
    return {92, 184, 92};
}

QString satellite_name(sky::System system, int number) {
    // Indexed by the enum's value, so the order must follow sky::System. Numbers are padded to two
    // digits: 5 gives "05", 120 stays "120".
    static constexpr char letters[sky::system_count] = {'G', 'S', 'R', 'E', 'C', 'J', 'I'};
    return QString("%1%2").arg(QChar(letters[static_cast<int>(system)])).arg(number, 2, 10, QChar('0'));
}

const QStaticText& satellite_label(sky::System system, int number) {
    static QHash<int, QStaticText> labels;  // at most the systems' numbers: a few hundred
    // The system sits above the low 16 bits, which hold the number: system value 2 with number 5
    // gives 131077.
    const int key = static_cast<int>(system) << 16 | (number & 0xffff);
    auto it = labels.find(key);
    if (it == labels.end()) {
        it = labels.insert(key, QStaticText(satellite_name(system, number)));
        it->setPerformanceHint(QStaticText::AggressiveCaching);
    }
    // This refers into the hash, where a later insertion may move entries, so use it before asking
    // for another label.
    return *it;
}

}  // namespace sky_window
