#pragma once
// A grouped-style table for interface files (uic makes widgets with the parent alone).
#include "ui/TableView.h"

class GroupedTableView : public ui::TableView {
    Q_OBJECT
public:
    explicit GroupedTableView(QWidget* parent = nullptr) : ui::TableView(ui::TableViewStyle::Grouped, parent) {}
};
