# Start-up, home and about screens.
set(_s ${CMAKE_CURRENT_SOURCE_DIR})
add_library(app_screens STATIC
  ${_s}/AppDelegate.h ${_s}/AppDelegate.cpp
  ${_s}/HomeViewController.h ${_s}/HomeViewController.cpp
  ${_s}/RVPubSettingVersionsController.h ${_s}/RVPubSettingVersionsController.cpp
  ${_s}/ScriptedRun.h ${_s}/ScriptedRun.cpp
  ${_s}/RunCommand.h ${_s}/RunCommand.cpp
  ${_s}/LCast/ViewController/LCMoreViewControllerDataSource.h
  ${CMAKE_SOURCE_DIR}/resources/ui/HomeViewController.ui
  ${CMAKE_SOURCE_DIR}/resources/ui/RVPubSettingVersionsController.ui)
set_target_properties(app_screens PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/ui)
target_include_directories(app_screens PUBLIC ${_s})
target_link_libraries(app_screens PUBLIC app_widgets plat_ui plat_clients plat_foundation)
target_link_libraries(app_screens PUBLIC app_capture app_preview plat_sensors plat_media)
target_link_libraries(app_screens PUBLIC app_lcast)
target_link_libraries(app_screens PUBLIC app_notices app_share)
