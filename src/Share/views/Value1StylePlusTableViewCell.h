#pragma once
// The value-1 table cell (title on the left, detail on the right) of the service rows of the share
// and SNS-settings screens; it behaves exactly as the platform's value-1 cell.
#include "ui/TableViewCell.h"

class Value1StylePlusTableViewCell : public ui::TableViewCell {
    Q_OBJECT
public:
    explicit Value1StylePlusTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr)
        : ui::TableViewCell(ui::TableViewCellStyle::Value1, reuseIdentifier, parent)
    {
    }
};
