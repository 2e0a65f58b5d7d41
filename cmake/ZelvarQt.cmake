# The Qt the whole tree builds against: Qt 5.15 by default, Qt 6 with -DZELVAR_QT=6 (with
# Core5Compat, whose QTextCodec gives the same Shift-JIS and CP1251 bytes as Qt 5's).
set(ZELVAR_QT 5 CACHE STRING "Major version of Qt to build against: 5 or 6")
set_property(CACHE ZELVAR_QT PROPERTY STRINGS 5 6)

# Finds the given Qt components; the targets are then reached by their versionless names
# (Qt::Core, Qt::Widgets, ...), and ZELVAR_QT_CORE names what the core links.
macro(zelvar_find_qt)
    if(ZELVAR_QT STREQUAL "5")
        find_package(Qt5 5.15 REQUIRED COMPONENTS Core ${ARGN})
        set(ZELVAR_QT_CORE Qt::Core)
    elseif(ZELVAR_QT STREQUAL "6")
        find_package(Qt6 6.4 REQUIRED COMPONENTS Core Core5Compat ${ARGN})
        set(ZELVAR_QT_CORE Qt::Core Qt::Core5Compat)
    else()
        message(FATAL_ERROR "ZELVAR_QT is ${ZELVAR_QT}; it must be 5 or 6")
    endif()
endmacro()
