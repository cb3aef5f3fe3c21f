# QCustomPlot (2.1 or later, the first for Qt 6) as the target nmea::qcustomplot,
# found the first of these ways:
#  1. NMEA_QCUSTOMPLOT_SOURCE: a folder holding qcustomplot.h and .cpp (the
#     tarball from qcustomplot.com, or Debian's source package), compiled in;
#  2. Debian's package (libqcustomplot-dev): the CMake package QCustomPlotQt6;
#  3. Conan's package: the CMake package qcustomplot;
#  4. a library named as vcpkg, MSYS2 or a build of its own names it, with
#     qcustomplot.h beside, on CMAKE_PREFIX_PATH.
set(NMEA_QCUSTOMPLOT_SOURCE "" CACHE PATH "Folder with qcustomplot.h and qcustomplot.cpp to compile in")

add_library(nmea_qcustomplot INTERFACE)
add_library(nmea::qcustomplot ALIAS nmea_qcustomplot)

if(NMEA_QCUSTOMPLOT_SOURCE)
    add_library(qcustomplot_source STATIC ${NMEA_QCUSTOMPLOT_SOURCE}/qcustomplot.cpp ${NMEA_QCUSTOMPLOT_SOURCE}/qcustomplot.h)
    target_include_directories(qcustomplot_source SYSTEM PUBLIC ${NMEA_QCUSTOMPLOT_SOURCE})
    target_link_libraries(qcustomplot_source PUBLIC Qt6::Widgets Qt6::PrintSupport)
    set_target_properties(qcustomplot_source PROPERTIES AUTOMOC ON)
    target_link_libraries(nmea_qcustomplot INTERFACE qcustomplot_source)
    return()
endif()

find_package(QCustomPlotQt6 CONFIG QUIET)
if(QCustomPlotQt6_FOUND)
    target_link_libraries(nmea_qcustomplot INTERFACE QCustomPlotQt6::QCustomPlotQt6)
    # A shared library: its symbols are imported.
    target_compile_definitions(nmea_qcustomplot INTERFACE QCUSTOMPLOT_USE_LIBRARY)
    return()
endif()

find_package(qcustomplot CONFIG QUIET)
if(qcustomplot_FOUND)
    target_link_libraries(nmea_qcustomplot INTERFACE qcustomplot::qcustomplot)
    return()
endif()

find_path(QCUSTOMPLOT_INCLUDE_DIR qcustomplot.h PATH_SUFFIXES qcustomplot)
find_library(QCUSTOMPLOT_LIBRARY NAMES qcustomplot-qt6 QCustomPlotQt6 qcustomplot qcustomplot2 QCustomPlot)
if(NOT QCUSTOMPLOT_INCLUDE_DIR OR NOT QCUSTOMPLOT_LIBRARY)
    message(FATAL_ERROR "QCustomPlot not found. On Debian: apt-get install libqcustomplot-dev. "
                        "Elsewhere: -DNMEA_QCUSTOMPLOT_SOURCE=<folder with qcustomplot.h and .cpp>, "
                        "or its install prefix on CMAKE_PREFIX_PATH.")
endif()
target_include_directories(nmea_qcustomplot SYSTEM INTERFACE ${QCUSTOMPLOT_INCLUDE_DIR})
target_link_libraries(nmea_qcustomplot INTERFACE ${QCUSTOMPLOT_LIBRARY})
# A DLL or .so is the usual build; a static one leaves this out with
# -DNMEA_QCUSTOMPLOT_STATIC=ON.
option(NMEA_QCUSTOMPLOT_STATIC "The QCustomPlot library found is static" OFF)
if(NOT NMEA_QCUSTOMPLOT_STATIC)
    target_compile_definitions(nmea_qcustomplot INTERFACE QCUSTOMPLOT_USE_LIBRARY)
endif()
