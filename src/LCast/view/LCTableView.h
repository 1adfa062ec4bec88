#pragma once
// A plain-style table for interface files (uic makes widgets with the parent alone).
#include "ui/TableView.h"

class LCTableView : public ui::TableView {
    Q_OBJECT
public:
    explicit LCTableView(QWidget* parent = nullptr) : ui::TableView(ui::TableViewStyle::Plain, parent) {}
};
