# The app's share layer: the sharer list and the share run (Share/services), the share screen, its
# cells, the keyboard bar and the service page (Share/views), and the SNS-settings screen.
set(_sh ${CMAKE_CURRENT_SOURCE_DIR}/Share)
file(GLOB SHARE_SOURCES CONFIGURE_DEPENDS
     ${_sh}/services/*.h ${_sh}/services/*.cpp ${_sh}/views/*.h ${_sh}/views/*.cpp)
add_library(app_share STATIC ${SHARE_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/RVSettingViewController.h ${CMAKE_CURRENT_SOURCE_DIR}/RVSettingViewController.cpp
  ${CMAKE_SOURCE_DIR}/resources/ui/SharedContainerTableViewController.ui
  ${CMAKE_SOURCE_DIR}/resources/ui/SharedConfigureTableViewController.ui
  ${CMAKE_SOURCE_DIR}/resources/ui/RVSettingViewController.ui)
set_target_properties(app_share PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/ui)
# The generated outlet classes are visible to users of the library (the screens' tests read them).
target_include_directories(app_share PUBLIC ${_sh}/services ${_sh}/views ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/app_share_autogen/include)
target_link_libraries(app_share PUBLIC app_plovik app_widgets plat_ui plat_foundation)
