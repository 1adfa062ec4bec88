# The cross-promotion library: records and local store, server client, facade and start-up flow,
# loading overlay and the more-apps screen.
set(_l ${CMAKE_CURRENT_SOURCE_DIR}/LCast)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPLIST REQUIRED IMPORTED_TARGET libplist-2.0)
add_library(app_lcast STATIC
  ${_l}/LCastAPI.h ${_l}/LCastAPI.cpp
  ${_l}/data/LCastAppAdDO.h
  ${_l}/data/LCLocalDisplayAppDO.h ${_l}/data/LCLocalDisplayAppDO.cpp
  ${_l}/util/LCastUtil.h ${_l}/util/LCastUtil.cpp
  ${_l}/service/LCNetInterfaces.h ${_l}/service/LCNetInterfaces.cpp
  ${_l}/service/LCastSharedManager.h ${_l}/service/LCastSharedManager.cpp
  ${_l}/service/LCDownloader.h ${_l}/service/LCDownloader.cpp
  ${_l}/service/LCNetService.h ${_l}/service/LCNetService.cpp
  ${_l}/service/LCRateService.h ${_l}/service/LCRateService.cpp
  ${_l}/view/LCPubLoadingView.h ${_l}/view/LCPubLoadingView.cpp
  ${_l}/view/LCMoreCell.h ${_l}/view/LCMoreCell.cpp
  ${_l}/view/LCTableView.h
  ${_l}/ViewController/LCMoreViewControllerDataSource.h
  ${_l}/ViewController/LCMoreViewController.h ${_l}/ViewController/LCMoreViewController.cpp
  ${CMAKE_SOURCE_DIR}/resources/ui/LCMoreViewController.ui)
set_target_properties(app_lcast PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/ui)
target_include_directories(app_lcast PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_lcast PUBLIC app_widgets plat_clients plat_ui plat_foundation Qt6::Network
                      PRIVATE PkgConfig::LIBPLIST)
add_dependencies(app_lcast bundle)
# The promotion views: icon switch, image panel, normal and update alerts, and the click they share.
file(GLOB _lc_promotion_views CONFIGURE_DEPENDS ${_l}/view/LCastAPIViews.cpp ${_l}/view/LCAlertViewDelegate.h
     ${_l}/view/LCPromotionClick.* ${_l}/view/LCIconSwitchView.* ${_l}/view/LCImageAlertView.*
     ${_l}/view/LCNormalAlertView.* ${_l}/view/LCUpdateAlertView.*)
target_sources(app_lcast PRIVATE ${_lc_promotion_views})
# The library's resource bundle: its string tables (the artwork is rendered with the app's).
file(GLOB _lc_tables CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/bundles/LCastBundle.bundle/*.strings")
foreach(_t ${_lc_tables})
  get_filename_component(_n ${_t} NAME)
  configure_file(${_t} "${PANO_BUNDLE_DIR}/LCastBundle.bundle/${_n}" COPYONLY)
endforeach()
