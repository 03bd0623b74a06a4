#pragma once

#include <QMetaType>
#include <QString>

// What the design-split order search looks by: the options panel's search
// types, in the order of its list. The panels pass the value; its label is
// only what the list shows.
enum class FJSearchType {
    BasicInfo,
    ShotDate,
    SelectDate,
    None, // no search type: the service lists by its own default
};
Q_DECLARE_METATYPE(FJSearchType)

// The label of a search type in the options panel's list; empty for None.
QString fjSearchTypeLabel(FJSearchType type);
