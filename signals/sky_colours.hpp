#pragma once
// The colours of the "위성" window: one per satellite system (the sky plot,
// the summary), three for signal strength (the C/N0 bars), and the grey of
// everything while the link is not live.

#include <QColor>
#include <QStaticText>

#include "sky.hpp"

namespace sky_window {

QColor system_colour(sky::System system);

// Below 30 dB-Hz weak, 30 to 40 usable, above 40 strong.
QColor strength_colour(int cn0);

// A satellite's short name: the RINEX letter of its system and its number ("G05", "E11").
QString satellite_name(sky::System system, int number);
// The same, laid out once and kept (GUI thread): the plot and the bars draw
// a hundred of them at each refresh.
const QStaticText& satellite_label(sky::System system, int number);

inline const QColor stale_grey{160, 160, 160};

}  // namespace sky_window
