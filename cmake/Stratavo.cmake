# Helpers shared by every library of the project.
include(GenerateExportHeader)
include(GoogleTest)

# sv_layer(<name> <floor> [<may link>...]): one line of the layering table below.
function(sv_layer name floor)
  get_property(_known GLOBAL PROPERTY SV_LAYERS)
  if(name IN_LIST _known)
    message(FATAL_ERROR "Layering table: ${name} has two lines")
  endif()
  set_property(GLOBAL APPEND PROPERTY SV_LAYERS ${name})
  set_property(GLOBAL PROPERTY SV_LAYER_FLOOR_${name} ${floor})
  set_property(GLOBAL PROPERTY SV_LAYER_LINKS_${name} "${ARGN}")
endfunction()

# sv_sublayer(<library> <floor number> <floor name> <pattern>...): one floor inside a library,
# floor 0 the lowest. Patterns are paths relative to the library's source folder, each either a
# folder prefix ending in "/" (src/Commands/) or a glob whose "*" stays inside one folder
# (src/Orv*.cpp); the longest pattern that matches a file places it.
function(sv_sublayer library floor name)
  if(NOT floor MATCHES "^[0-9]+$")
    message(FATAL_ERROR "Floors of ${library}: floor ${name} needs a number, not ${floor}")
  endif()
  if(NOT ARGN)
    message(FATAL_ERROR "Floors of ${library}: floor ${name} places no file")
  endif()
  get_property(_layers GLOBAL PROPERTY SV_LAYERS)
  if(NOT library IN_LIST _layers)
    message(FATAL_ERROR "Floors of ${library}: no line of the layering table names it")
  endif()
  get_property(_libs GLOBAL PROPERTY SV_SUBLAYER_LIBRARIES)
  if(NOT library IN_LIST _libs)
    set_property(GLOBAL APPEND PROPERTY SV_SUBLAYER_LIBRARIES ${library})
  endif()
  get_property(_floors GLOBAL PROPERTY SV_SUBLAYER_FLOORS_${library})
  foreach(_entry ${_floors})
    string(REPLACE ":" ";" _pair "${_entry}")
    list(GET _pair 0 _n)
    list(GET _pair 1 _name)
    if(_n STREQUAL floor OR _name STREQUAL name)
      message(FATAL_ERROR "Floors of ${library}: floor ${floor} ${name} has two lines")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SV_SUBLAYER_FLOORS_${library} "${floor}:${name}")
  set_property(GLOBAL PROPERTY SV_SUBLAYER_PATTERNS_${library}_${floor} "${ARGN}")
endfunction()

# ---------------------------------------------------------------------------------------------
# Layering. Every library of ours, and every program that is not a test or benchmark of one
# library, has one line here: its floor and the libraries of ours it may link (PUBLIC or
# PRIVATE) or take headers from. A library links only downwards: each name it may link sits on
# a lower floor. Outside libraries (Qt, GDAL, GEOS, ...) are not governed by the table.
#
# The configure step refuses a link or an include path that the table does not allow, naming
# both libraries; the test LayeringIncludes refuses an #include of a header of a library the
# table does not allow (one that reaches the target through a PUBLIC link of another), naming
# the file, the header and both libraries. Test programs (under a "tests" folder) may link the library whose folder
# holds them and whatever that library may link; benchmarks named <library>_bench likewise.
# A line for such a program adds to that.
#
# Our deliverables link the deliverables the system's layout gives them, and the stand-in
# layers they call. The stand-in layers under platform/ sit on outside libraries only; those
# under platform-upper/ sit above our own libraries (svdata is built on featuredb), and those under
# platform-ui/ above the application framework (townweaveui). Floor 0
# depends on nothing of ours; "top" is above every floor.
#
#        name                floor  may link
sv_layer(svutf8                0)                   # platform/utf8: the one UTF-8 engine
sv_layer(svcoretypes           0)                   # core/types: BBox, Vec, Mat
sv_layer(propertybrowser       0)                   # platform/propertybrowser: Qt Widgets only
sv_layer(svxmlguard            0)                   # core/xmlguard: the size and nesting check of XML documents
sv_layer(fdoapi                1    svutf8)
sv_layer(csmap                 1    svutf8)
sv_layer(vesk                  1    svutf8)
sv_layer(terrain               1    svcoretypes svutf8) # raster terrain over GDAL
sv_layer(cflhub                1    svutf8 svxmlguard) # the messaging hub: directory, links, XML, trace
sv_layer(svxml                 1    svutf8 svxmlguard) # XML helpers over Xerces-C: safe parsing, elements
sv_layer(FdoProviderSupport    2    fdoapi)
sv_layer(linebuffer            2    fdoapi)
sv_layer(featuredb             2    fdoapi svutf8)
sv_layer(SQLiteProvider        3    fdoapi FdoProviderSupport)
sv_layer(OgrProviderCore       3    fdoapi FdoProviderSupport)
sv_layer(svdata                3    featuredb fdoapi csmap svcoretypes terrain svxmlguard)
sv_layer(svcore                3    featuredb fdoapi csmap linebuffer svcoretypes svutf8)
sv_layer(SHPProvider           4    OgrProviderCore)
sv_layer(PostgreSQLProvider    4    OgrProviderCore)
sv_layer(MySQLProvider         4    OgrProviderCore)
sv_layer(ODBCProvider          4    OgrProviderCore)
sv_layer(WFSProvider           4    OgrProviderCore)
sv_layer(WMSProvider           4    OgrProviderCore)
sv_layer(svmeshbase            4    svcore svcoretypes svxmlguard)
sv_layer(svversions            4    svcore featuredb fdoapi svdata)
sv_layer(svstylization         4    svdata svcore svcoretypes featuredb fdoapi) # style rules over the model
sv_layer(svnavui               4    svcore svcoretypes vesk svxmlguard) # and QtGui (pictures, cursors, labels), QtWidgets (menus, dialogs)
sv_layer(svfbx                 4    svcore svcoretypes vesk) # 3D model files over assimp
sv_layer(townweave             5    svdata svmeshbase svcore svcoretypes svxmlguard terrain) # the city-object generator
sv_layer(svvisual              6    svcore svmeshbase svcoretypes vesk terrain svdata svfbx)
sv_layer(svgenerator           7    svcore svmeshbase svvisual featuredb svcoretypes fdoapi vesk
                                    svdata townweave)
sv_layer(svcoreapi             8    svcore svvisual svversions featuredb svcoretypes fdoapi
                                    linebuffer svdata terrain
                                    svgenerator # planned: the city model's generation into tiles
                                    svfbx townweave svmeshbase) # model export: generator to writers
sv_layer(svframework           9    svcore svcoreapi svvisual svnavui svmeshbase svgenerator
                                    svversions featuredb svcoretypes fdoapi csmap linebuffer
                                    vesk svdata townweave terrain cflhub svxml
                                    propertybrowser svxmlguard) # the properties panel and the content preview
sv_layer(svscript             10    svcore svcoreapi svframework svnavui featuredb svcoretypes
                                    fdoapi svdata)
sv_layer(townweaveui          10    svframework townweave svcoreapi svdata svcore # city-object UI
                                    svcoretypes featuredb fdoapi svvisual vesk svxmlguard) # choosers, previews, panels
sv_layer(stratavoapp          11    svframework svscript townweaveui svcoreapi svcore svvisual
                                    svnavui svmeshbase svgenerator svversions featuredb
                                    svcoretypes fdoapi csmap vesk svdata townweave terrain
                                    svutf8 svxml svstylization
                                    propertybrowser) # the program's classes (static), its tests link them
sv_layer(stratavo             12    stratavoapp) # the program: main() and nothing else
sv_layer(make_app_images      top)                # build-time generator of the program's pictures
sv_layer(make_view_icons      top)                # build-time generator of the in-view gizmos' icons
# Tools, and tests and benchmarks that reach beyond their own library.
sv_layer(make_sample_city     top   svdata svcore svcoretypes)
sv_layer(show_sample_city     top   svgenerator svvisual svdata svcore svcoretypes vesk) # its picture
sv_layer(show_sample_city_tests top svgenerator svvisual svdata svcore vesk svcoretypes featuredb)
sv_layer(make_default_sky     top)                # build-time generator of the default sky
sv_layer(make_framework_icons top)                # build-time generator of the framework's icons
sv_layer(make_progress_frames top)                # build-time generator of the view's busy indicator
sv_layer(make_draw_tool_buttons top)              # build-time generator of the draw-tool buttons
sv_layer(make_nav_resources   top   svnavui)      # build-time generator of the navigation pictures (compiles its id tables)
sv_layer(svdata_tests         top   svcore)         # coordinate systems for the models
sv_layer(svcoreapi_tests      top   townweave)      # new models load the shipped style catalogues
sv_layer(csmap_bench          top   svcore)         # the core's transforms beside the layer's
sv_layer(fdosqlite_bench      top   fdoapi)
sv_layer(versions_bench       top   svversions featuredb fdoapi)
sv_layer(coreapi_bench        top   svcoreapi svdata svcore featuredb fdoapi)
sv_layer(style_catalogue_bench top   townweave svcore) # catalogue loading against libxml2
sv_layer(dem_tiles_peer       top)                # the DEM import's peer: GDAL alone
sv_layer(cflhub_peer          top   cflhub)       # the other process of the hub's tests and benchmark
sv_layer(fdoapi_tests         top   OgrProviderCore FdoProviderSupport SQLiteProvider) # providers' helpers
sv_layer(svvisual_model_bench top   svvisual svfbx svcore vesk) # model cache against assimp
sv_layer(renderpasses_bench  top   svvisual svdata svcore vesk) # frames over the sample city
sv_layer(cityframe_bench     top   svgenerator svvisual svdata svcore svcoretypes vesk) # a settled city frame
sv_layer(townweaveui_tests    top   svversions) # catalogues reloaded after a switch of versions
sv_layer(townweaveui_bench    top   svframework townweave) # a painted style tree against QStandardItemModel
sv_layer(svframework_style_bench top  townweave svcoreapi svcore svframework) # style lookups against Qt's search
sv_layer(svframework_swap_bench top   svframework) # the red-blue swap against libswscale
sv_layer(svframework_video_bench top  svframework vesk) # mpeg4 recording against the ffmpeg command
sv_layer(svframework_video_view_bench top svframework svcoreapi svvisual svcore vesk) # a view's video export against rendering the frames alone
sv_layer(svframework_content_bench top townweave svframework) # the content model against Qt's item model
sv_layer(svframework_table_bench top svframework) # the attribute table against QSqlQueryModel and sqlite3
sv_layer(svframework_saveas_bench top svframework svcoreapi svdata svcore) # save-as against cp -a and sqlite3 .backup
sv_layer(stratavo_datasource_bench top stratavoapp svframework svcoreapi svcore) # the data-source tree against a bare QTreeWidget
sv_layer(stratavo_statusbar_bench top stratavoapp svframework svgenerator svvisual svcoreapi svdata svcore vesk) # the view's ticks with its status bar against the same view without it
sv_layer(stratavo_connect_bench top stratavoapp svframework featuredb) # the generic page's connect against ogrinfo -so -al
sv_layer(svframework_picking_bench top svframework svcoreapi svvisual svcore svcoretypes vesk) # ID-buffer picks against raw GL reads
sv_layer(svframework_zoom_bench top svframework svcoreapi svdata svcore) # view fitting to a selection against an SQL min/max over the R*Tree
sv_layer(svframework_theme_bench top svframework svcoreapi svcore) # a theme distribution change against sqlite3 listing the distinct values
sv_layer(svframework_picker_bench top svframework svcore) # the picker's filter against QSortFilterProxyModel
sv_layer(svframework_extent_bench top svframework svcore svcoretypes) # a shapefile's extent against OGR's GetExtent
sv_layer(svframework_panel_bench top svframework svcoreapi svdata svcore propertybrowser) # the properties panel against sqlite3
sv_layer(svframework_explorer_bench top svframework) # the explorer file's load against xmllint
sv_layer(svframework_highlight_bench top svframework svcoreapi svdata svcore) # the explorer's subset highlights against sqlite3 running the same filters
sv_layer(svframework_proposal_bench top svframework svcoreapi svdata svversions svcore) # the proposals panel's statistics against git diff
sv_layer(svframework_theming_bench top svframework) # bucket swatches painted against QStyledItemDelegate
sv_layer(svframework_view_frame_bench top svframework svgenerator svvisual svcoreapi svdata svcore vesk) # a document view's frame of the sample city against the context's Render
sv_layer(svframework_draw_bench top svframework svcoreapi svvisual svdata svcore fdoapi vesk svcoretypes) # the draw tool's mouse moves against snapping alone
sv_layer(svframework_edit_bench top svframework svcoreapi svvisual svdata svcore fdoapi vesk svcoretypes) # the edit tool moving 1,000 buildings against sqlite3 writing the same geometries
sv_layer(extent_peer          top)                # the extent bench's peer: GDAL alone
sv_layer(svnavui_overlay_bench top   svnavui vesk) # a view's navigation overlay against its draw list in plain GL
sv_layer(fuzz_sff_tile        top   svvisual svcore) # libFuzzer targets (fuzz/, -DSV_FUZZ=ON)
sv_layer(fuzz_storyboard      top   svnavui)
sv_layer(fuzz_landxml         top   svdata)
sv_layer(fuzz_effect_file     top   vesk)
sv_layer(fuzz_make_sff_seeds  top   svcore)         # the tile fuzzer's seed tiles
sv_layer(fallohandler         top   svframework)    # the crash helper the signal handler starts
sv_layer(postcrash            top   svframework svcore) # the crash-report collector

# ---------------------------------------------------------------------------------------------
# Floors inside a library. A library with floors keeps every source and header of its src/ and
# include/ folders on exactly one floor, and a file includes headers of its own library only
# from its floor or lower ones; the test LayeringIncludes refuses a file on no floor and an
# upward include, naming both files and both floors. A floor that must reach up asks a service
# the higher floor installs (as the prompt service, orv::UiPrompt).
#
#           library     floor name     files (the longest pattern places a file)
# svframework: the application core (application, document, commands, model, settings,
# messaging, the item models the document owns, the progress it shows, the declarations of the
# view it holds), the view and its tools (view, tools, gizmos, 3D mouse), the shared widgets and
# dialogs, and the panels (explorer, themes, proposals, content, visibility, export).
sv_sublayer(svframework 0 core
            src/Commands/ include/svframework/Commands/
            src/Model/ include/svframework/Model/
            src/Relaylink/ include/svframework/Relaylink/
            src/Stylization/ include/svframework/Stylization/
            src/Utils/ include/svframework/Utils/
            src/*.cpp src/*.h include/svframework/*.h
            src/Tools/SelectionSet.cpp include/svframework/Tools/SelectionSet.h
            include/svframework/Tools/EventHandlers.h
            src/Widgets/ProgressBarEx.cpp include/svframework/Widgets/ProgressBarEx.h
            src/Widgets/ModelExplorerTree/ModelExplorerModel.cpp
            src/Widgets/ModelExplorerTree/ModelExplorerItems.cpp
            src/Widgets/ModelExplorerTree/ModelExplorerSerializerDeserializer.cpp
            include/svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h
            include/svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h
            include/svframework/Widgets/ModelExplorerTree/ModelExplorerSerializerDeserializer.h
            src/Widgets/Theming/ThemingModel*.cpp src/Widgets/Theming/ThemingSupport.*
            include/svframework/Widgets/Theming/ThemingModel*.h
            src/Widgets/Visibility/BLVModel.cpp include/svframework/Widgets/Visibility/BLVModel.h
            src/Widgets/FBXExport/FBXExportConfig.cpp
            include/svframework/Widgets/FBXExport/FBXExportConfig.h)
sv_sublayer(svframework 1 view
            src/Tools/ include/svframework/Tools/
            src/SpaceMouseDevice/ include/svframework/SpaceMouseDevice/
            src/OrvView.cpp src/OrvViewGraphics.cpp src/VeskView.cpp src/IView.cpp
            src/ViewNavigation.cpp
            src/ISelector.cpp src/IDBufferSelector.cpp include/svframework/IDBufferSelector.h
            src/MarkupSelector.cpp include/svframework/MarkupSelector.h
            src/OrvVeskRenderer.cpp include/svframework/OrvVeskRenderer.h
            src/CanvasToolbars.cpp include/svframework/CanvasToolbars.h
            src/VeskViewStoryboardObserver.cpp include/svframework/VeskViewStoryboardObserver.h
            src/Widgets/ViewCapture.*
            src/Widgets/FBXExport/FbxExportExtent.cpp
            include/svframework/Widgets/FBXExport/FbxExportExtent.h)
sv_sublayer(svframework 2 widgets
            src/Widgets/ include/svframework/Widgets/
            src/LogView.cpp include/svframework/LogView.h)
sv_sublayer(svframework 3 panels
            src/Content/ include/svframework/Content/
            src/Widgets/ModelExplorerTree/ include/svframework/Widgets/ModelExplorerTree/
            src/Widgets/Theming/ include/svframework/Widgets/Theming/
            src/Widgets/Visibility/ include/svframework/Widgets/Visibility/
            src/Widgets/FBXExport/ include/svframework/Widgets/FBXExport/
            src/Widgets/Video/ include/svframework/Widgets/Video/
            src/Widgets/*Proposal*.* include/svframework/Widgets/*Proposal*.h
            src/Widgets/QtDialogService.cpp include/svframework/Widgets/QtDialogService.h
            src/Widgets/CityObjectPropertyWidget.cpp
            include/svframework/Widgets/CityObjectPropertyWidget.h)
# svvisual: plain types and small helpers (tile keys and records, vertex iteration, options, the
# draw lock, warnings) under the vesk helpers, under the selection core (object identities,
# highlighting, the ID buffer), under the conversions and utilities, the render passes and
# effects, the tile cache renderer, the graphics context, and the gizmos at the top.
sv_sublayer(svvisual 0 base src/Base/ include/svvisual/Base/)
sv_sublayer(svvisual 1 vesk-helpers src/VeskHelpers/ include/svvisual/VeskHelpers/)
sv_sublayer(svvisual 2 selection src/HighlightingAgent.cpp src/IDBufferSelection.cpp
            src/ObjectInfoManager.cpp src/SelectionShaders.cpp include/svvisual/HighlightingAgent.h
            include/svvisual/IDBufferSelection.h include/svvisual/IHighlighting.h
            include/svvisual/ObjectInfoManager.h include/svvisual/SelectionShaders.h)
sv_sublayer(svvisual 3 utils src/VisualizationUtils/ include/svvisual/VisualizationUtils/)
sv_sublayer(svvisual 4 renderer src/Renderer/ include/svvisual/Renderer/)
sv_sublayer(svvisual 5 tile-cache src/TileCacheRenderer/ include/svvisual/TileCacheRenderer/)
sv_sublayer(svvisual 6 context src/GraphicsContext/ include/svvisual/GraphicsContext/)
sv_sublayer(svvisual 7 gizmos src/Gizmos/ include/svvisual/Gizmos/)
# svnavui: Core from its maths and timing up to its dialogs, and the application glue (the Orv*
# classes and the dialogs that talk to them) above all of Core. The camera operations and the
# shots share a floor: the operations start and run shots, the shots move the camera through them.
sv_sublayer(svnavui 0 basics src/Core/math/ include/svnavui/Core/math/ src/Core/timing/
            include/svnavui/Core/timing/)
sv_sublayer(svnavui 1 parameters src/Core/parameters/ include/svnavui/Core/parameters/)
sv_sublayer(svnavui 2 runtime src/Core/runtime/ include/svnavui/Core/runtime/)
sv_sublayer(svnavui 3 camera src/Core/operations/ include/svnavui/Core/operations/
            src/Core/animation/ include/svnavui/Core/animation/)
sv_sublayer(svnavui 4 controls src/Core/tools/ include/svnavui/Core/tools/ src/Core/facetron/
            include/svnavui/Core/facetron/ src/Core/toolbar/ include/svnavui/Core/toolbar/)
sv_sublayer(svnavui 5 wheel src/Core/wheel/ include/svnavui/Core/wheel/)
sv_sublayer(svnavui 6 view src/Core/view/ include/svnavui/Core/view/)
sv_sublayer(svnavui 7 dialogs src/Core/dialogs/ include/svnavui/Core/dialogs/)
sv_sublayer(svnavui 8 glue src/* include/svnavui/*)

# ---------------------------------------------------------------------------------------------
# Build cost. The test build compiles every source under the sanitizers, and most of a source's
# compile time goes to the headers it includes (the standard library, Qt, GDAL, GoogleTest, our
# own), so the sources of a library or a test program are compiled a batch at a time as one unit
# (`./stratavo.sh test` turns SV_UNITY_BUILD on). A library source that cannot share its unit
# (it defines a file-local name that another source of the batch defines too) is kept out beside
# its library's sv_add_library line by the source property SKIP_UNITY_BUILD_INCLUSION, with the
# reason. A test source keeps its helpers in a namespace named after the file (anonymous
# namespaces of one unit are one namespace), so that test files may name helpers alike.
# Compiling one source at a time (SV_UNITY_BUILD=OFF) shows a missing #include. A precompiled
# header (GoogleTest, gmock and the common standard headers) on top of the batches saved 2 % of
# the processor time of svcore_tests' objects (198 s against 202 s, its own build included),
# less than a larger batch does, at 100 MB of disk per program: not used.
option(SV_UNITY_BUILD "Compile the sources of each library and test program in batches" OFF)
# Large enough to parse the common headers a few times less; small enough that touching one
# source recompiles its batch in seconds, and that two cores stay busy.
set(SV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unit of the batched compile")
# A test source is mostly test bodies over the same headers (GoogleTest, Qt, the library's),
# compiled without instrumentation or optimisation (below), so those headers are most of a test
# batch's compile time, and test programs take four times the batch: at most 32 sources a unit,
# spread evenly over the units (a program of 40 sources compiles as two of 20, not 32 and 8).
# The nine programs of more than 16 sources compiled in 334 s of processor time (user+sys,
# clang, two jobs, cold) in 18 batches against 398 s in 31 batches of up to 16. A test source's
# file-local helpers then share their unit with up to 31 others, and each sees the macros of
# the headers before it (Qt's "slots", "signals", "emit"): no test names a variable so.
set(SV_UNITY_TEST_BATCH_SIZE 32 CACHE STRING "Test sources per unit of the batched compile (at most)")
# Two libraries take twice the batch as well. What a batch spends beyond its own code is mostly
# the same for every batch: the headers, and the code of every inline function and template
# instance the batch uses, emitted again in each. Halving their number of batches cut the
# processor time of a cold compile of svvisual's objects from 231-238 s to 149 s and svcore's
# from 118 s to 92 s (GCC 12, the sanitized test build, one job each on a shared machine). Not
# so for every library: svframework's objects took 305 s in batches of 8 and 318 s in batches
# of 16, townweave's 144 s both ways, so the others keep the batch above (more units also keep
# two cores busy). A unit of 16 sources of either peaks at about 0.8 GB. Precompiled headers
# were measured again on top of the batches, for the framework (the Qt and standard headers
# that two or more of its sources include: 160 headers, a 170 MB header file that took 18 s to
# build): its batches took 25-30 % more processor time with it, not less (loading it costs
# more than parsing what a batch uses), so none are used.
set(SV_UNITY_LARGE_BATCH_SIZE 16 CACHE STRING "Sources per unit of the libraries listed below")
set(SV_UNITY_LARGE_BATCH_LIBS svvisual svcore)
# Compiled without optimisation (the sanitized test build, below), the framework's batches spend
# most of their time parsing headers (a batch of 8: 7.6 of 10.4 s in the front end, 1 s in code
# generation), so there fewer, larger batches pay: its objects took 202 s of processor time
# (user+sys, clang 14, two jobs on a loaded machine) in batches of 16 against 302 s in batches
# of 8. The optimised builds keep the batch above.
set(SV_UNITY_UNOPTIMISED_LARGE_BATCH_LIBS svframework)

# The GL- and widget-heavy libraries cost the most to compile under
# AddressSanitizer: a batch of the application framework took 90 s of processor time with both
# sanitizers at -O1, 55 s with UndefinedBehaviorSanitizer alone, and 42 s with neither. Together
# they made about a third of a cold build, which with the sanitizers everywhere no longer fit
# the two-core budget. So these are compiled without AddressSanitizer's instrumentation; they
# keep UndefinedBehaviorSanitizer, and their programs still run on AddressSanitizer's allocator
# and interceptors, so the libraries below them (which read the outside input: files, databases,
# tiles, imports) are checked as before. SV_SANITIZE_ALL=ON instruments them as well
# (`SV_SANITIZE_ALL=ON ./stratavo.sh test`).
option(SV_SANITIZE_ALL
       "Compile the GL- and widget-heavy libraries and the test sources with every sanitizer" OFF)
set(SV_ADDRESS_UNCHECKED_LIBS svframework svvisual townweaveui propertybrowser)
# The widget libraries among them are compiled without optimisation in the sanitized Debug
# build, like the test sources: their work is mostly Qt's and the driver's, and a batch of the
# application framework took 5.3 s of processor time at -O0 against 8.4 s at -O1 with the view
# tests' times unchanged. The graphics context stays at -O1: its tests took a third longer
# without optimisation, about what its compile saved. The program's own classes (stratavoapp:
# its windows, dialogs and data-source pages) are compiled so too but keep AddressSanitizer: a
# batch of them took 13 s of processor time at -O0 against 19 s at -O1, and 12 s without the
# instrumentation as well, too little more to give up its checks.
set(SV_UNOPTIMISED_TEST_LIBS svframework townweaveui propertybrowser stratavoapp)

# sv_light_sanitize(<target> <library>): drop AddressSanitizer's instrumentation and optimisation
# from the target when <library> is on the list above of each.
function(sv_light_sanitize target library)
  if(SV_SANITIZE AND NOT SV_SANITIZE_ALL)
    if(library IN_LIST SV_ADDRESS_UNCHECKED_LIBS)
      target_compile_options(${target} PRIVATE -fno-sanitize=address)
    endif()
    if(library IN_LIST SV_UNOPTIMISED_TEST_LIBS)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
    endif()
  endif()
endfunction()

# sv_unity_build(<target> [<batch size> <sources>]): compile the target's sources in batches (see
# above); with a batch size and the sources, the sources are spread evenly over as few batches as
# that size allows.
function(sv_unity_build target)
  if(SV_UNITY_BUILD)
    set(_size ${SV_UNITY_BATCH_SIZE})
    if(ARGC GREATER 1)
      list(LENGTH ARGN _count)
      math(EXPR _count "${_count} - 1")
      set(_size ${ARGV1})
      if(_count GREATER 0)
        math(EXPR _batches "(${_count} + ${_size} - 1) / ${_size}")
        math(EXPR _size "(${_count} + ${_batches} - 1) / ${_batches}")
      endif()
    elseif(target IN_LIST SV_UNITY_LARGE_BATCH_LIBS)
      set(_size ${SV_UNITY_LARGE_BATCH_SIZE})
    elseif(target IN_LIST SV_UNITY_UNOPTIMISED_LARGE_BATCH_LIBS AND SV_SANITIZE
           AND NOT SV_SANITIZE_ALL AND target IN_LIST SV_UNOPTIMISED_TEST_LIBS)
      set(_size ${SV_UNITY_LARGE_BATCH_SIZE})
    endif()
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${_size})
    # GCC takes a source the batch includes for a header, and warns of every class deriving from
    # a file-local one (a test fixture in an anonymous namespace) as it would in a header.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# sv_add_library(<target> EXPORT_MACRO <MACRO> EXPORT_HEADER <include-relative path>
#                [LINK <libs...>] [PRIVATE_LINK <libs...>])
# sv_add_library(<target> HEADER_ONLY [LINK <libs...>])
# Sources are every .cpp/.c under src/ and headers under include/; a new file
# needs no edit here (CONFIGURE_DEPENDS re-globs on build). The target needs a
# line in the layering table above.
function(sv_add_library target)
  cmake_parse_arguments(ARG "HEADER_ONLY" "EXPORT_MACRO;EXPORT_HEADER" "LINK;PRIVATE_LINK"
                        ${ARGN})
  get_property(_layers GLOBAL PROPERTY SV_LAYERS)
  if(NOT target IN_LIST _layers)
    message(FATAL_ERROR "Layering: ${target} has no line in the layering table of "
                        "cmake/Stratavo.cmake; add one with its floor and the libraries it may link")
  endif()
  if(ARG_HEADER_ONLY)
    file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
    add_library(${target} INTERFACE ${_hdrs})
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    if(ARG_LINK)
      target_link_libraries(${target} INTERFACE ${ARG_LINK})
    endif()
    return()
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  add_library(${target} SHARED ${_srcs} ${_hdrs})
  sv_unity_build(${target})
  sv_light_sanitize(${target} ${target})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_BINARY_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  generate_export_header(${target}
    BASE_NAME ${target}
    EXPORT_MACRO_NAME ${ARG_EXPORT_MACRO}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${ARG_EXPORT_HEADER})
  if(ARG_LINK)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
endfunction()

# How the test programs run under CTest. A GoogleTest program runs its cases in a few processes
# of about SV_TEST_CASES_PER_RUN cases each (GoogleTest's own sharding), and every case of the
# program runs in one of them. A process of its own for each case costs more than the cases do
# under the sanitizers: a graphics context, a sample model or a git repository set up again for
# every case made up most of the test time. The shards keep two cores evenly busy and a failing
# case's output short. SV_TEST_EACH=ON registers each case as a CTest test of its own instead
# (one process each: slower, but `ctest -R <case>` picks a single case).
option(SV_TEST_EACH "Register every GoogleTest case as a CTest test of its own" OFF)
set(SV_TEST_CASES_PER_RUN 40 CACHE STRING "GoogleTest cases per CTest process (about)")

# Test programs are compiled without optimisation: the sanitizers check as much at -O0, a test
# source spends most of its compile time in the optimiser, and the work a test does runs in
# the libraries, which keep the build's own level.
set(SV_TEST_COMPILE_OPTIONS $<$<CONFIG:Debug>:-O0>)
# Nor are the test sources instrumented by the sanitizers: what the sanitizers are there to
# check is the code under test, which is compiled into the libraries with them, and the
# programs still run on their runtime (allocator, interceptors, leak check at exit). The
# instrumentation of a test batch (GoogleTest's macros and templates, mostly
# UndefinedBehaviorSanitizer's checks) cost as much as the rest of its compile: a batch of
# svvisual_tests 36 s of processor time instrumented, 21 s without; svnavui_tests 31 s and 17 s.
# Code of ours that a test compiles from a header (templates, inline members) is checked where
# a library instantiates it. SV_SANITIZE_ALL=ON instruments the test sources too.
if(SV_SANITIZE AND NOT SV_SANITIZE_ALL)
  list(APPEND SV_TEST_COMPILE_OPTIONS -fno-sanitize=all)
endif()

# sv_add_tests(<target> [THREADS] LINK <libs...> [ENV <VAR=value...>]
#              [DRAWING <suite> ... [DRAWING_RUNS <n>]]): one GoogleTest
# program from every .cpp directly under the calling folder, registered with CTest (see
# above). The helpers every test program shares ("svtest/...") are headers under tests/support.
# THREADS marks a program whose library or tests start threads: its tests carry the CTest label
# "threads", which `./stratavo.sh tsan` runs under ThreadSanitizer. Each run writes its cases'
# results and times to Testing/gtest/<test>.xml, where `./stratavo.sh test` reads the slowest.
# DRAWING names the suites that draw in the program's own process, in a program whose other
# cases run their bodies in forked children: a process that has drawn can no longer fork (the
# driver's threads may hold its locks), so every body after such a case started a new run of the
# program instead, about three seconds each under the sanitizers. These suites run in processes
# of their own (<target>-drawing-KofN, DRAWING_RUNS of them, 1 by default), away from the
# shards, where FWTEST_PARENT_MUST_NOT_DRAW=1 lets the program refuse any other case that draws.
function(sv_add_tests target)
  cmake_parse_arguments(ARG "THREADS" "DRAWING_RUNS" "LINK;ENV;DRAWING" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${_srcs})
  sv_unity_build(${target} ${SV_UNITY_TEST_BATCH_SIZE} ${_srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${target} PRIVATE ${SV_TEST_COMPILE_OPTIONS})
  if(SV_SANITIZE)
    # The test sources are not instrumented (see above), so __SANITIZE_ADDRESS__ does not tell
    # them that the program runs on AddressSanitizer's runtime (its leak check, say).
    target_compile_definitions(${target} PRIVATE SV_ASAN_RUNTIME=1)
  endif()
  target_compile_definitions(${target} PRIVATE
    SV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    SV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # llvmpipe without its own thread pool: GL tests already run side by side, and
  # LeakSanitizer copes badly with the driver's threads at exit.
  # One shader cache for every test process of the build: each process (and each isolated
  # body) gets a new home folder, where the driver would compile the program's effects again
  # every time; that was most of the time a view took to start under the sanitizers. The
  # driver makes only the last folder of the path, so it sits directly in the build folder.
  set(_env QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless LP_NUM_THREADS=0
      MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/test-shader-cache ${ARG_ENV})
  # A program run through CTest by hand (add_test with the target's name) gets the same
  # environment through `env` as a launcher.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;${_env}")
  set(_labels)
  if(ARG_THREADS)
    set(_labels LABELS threads)
  endif()
  if(SV_TEST_EACH)
    # A list in the ENVIRONMENT property would be split apart on its way through
    # gtest_discover_tests; the launcher above carries it.
    if(_labels)
      set(_labels PROPERTIES ${_labels})
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST
      ${_labels})
    return()
  endif()
  # The number of processes follows the number of cases written in the sources (a
  # parameterised case counts once; close enough to spread the work).
  set(_cases 0)
  foreach(_src ${_srcs})
    file(STRINGS ${_src} _found REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH _found _n)
    math(EXPR _cases "${_cases} + ${_n}")
  endforeach()
  math(EXPR _runs "(${_cases} + ${SV_TEST_CASES_PER_RUN} - 1) / ${SV_TEST_CASES_PER_RUN}")
  if(_runs LESS 1)
    set(_runs 1)
  endif()
  set(_filter)
  set(_shard_env)
  if(ARG_DRAWING)
    list(TRANSFORM ARG_DRAWING APPEND ".*" OUTPUT_VARIABLE _drawing)
    list(JOIN _drawing ":" _drawing)
    set(_filter --gtest_filter=-${_drawing})
    set(_shard_env ";FWTEST_PARENT_MUST_NOT_DRAW=1")
    set(_drawing_runs 1)
    if(ARG_DRAWING_RUNS)
      set(_drawing_runs ${ARG_DRAWING_RUNS})
    endif()
    sv_add_test_runs(${target}-drawing ${target} ${_drawing_runs} "${_env}"
                     "--gtest_filter=${_drawing}" "${_labels}")
  endif()
  sv_add_test_runs(${target} ${target} ${_runs} "${_env}${_shard_env}" "${_filter}" "${_labels}")
endfunction()

# sv_test_needs(<target> <targets...>): programs and made files (custom targets) that the test
# program <target> runs or reads while its cases run, built whenever it is built, before it is
# linked. A target-level dependency (add_dependencies) would hold back the compile of every one
# of its sources as well, until each of them was built: in a cold two-core build the
# framework's and the program's test sources waited behind the helper programs, the sample
# city's picture and the application, and compiled last, on their own. Here the dependency is
# the link's, through a stamp that is written once: a helper program or a model made again
# later is made again before the test program is next built, which is not relinked for it.
set(SV_TEST_NEEDS_CONTENT ${CMAKE_BINARY_DIR}/CMakeFiles/sv_test_needs)
file(CONFIGURE OUTPUT ${SV_TEST_NEEDS_CONTENT} CONTENT "built before the test program's link\n")
function(sv_test_needs target)
  get_property(_n TARGET ${target} PROPERTY SV_TEST_NEEDS_COUNT)
  if(NOT _n)
    set(_n 0)
  endif()
  math(EXPR _n "${_n} + 1")
  set_property(TARGET ${target} PROPERTY SV_TEST_NEEDS_COUNT ${_n})
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_needs_${_n}.stamp)
  # Unchanged content leaves the stamp's time alone, and Ninja then does not relink the program.
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SV_TEST_NEEDS_CONTENT} ${_stamp}
    DEPENDS ${ARGN}
    VERBATIM)
  add_custom_target(${target}_needs_${_n} DEPENDS ${_stamp})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_stamp})
endfunction()

# sv_add_test_runs(<name> <target> <runs> <environment> <filter argument> <labels>): registers
# <runs> CTest tests, <name>-KofN (or <name> alone), that share between them the cases the
# filter leaves (GoogleTest's own sharding).
function(sv_add_test_runs name target runs env filter labels)
  foreach(_i RANGE 1 ${runs})
    math(EXPR _shard "${_i} - 1")
    set(_name ${name})
    if(runs GREATER 1)
      set(_name ${name}-${_i}of${runs})
    endif()
    add_test(NAME ${_name}
             COMMAND $<TARGET_FILE:${target}> ${filter}
                     --gtest_output=xml:${CMAKE_BINARY_DIR}/Testing/gtest/${_name}.xml)
    set_tests_properties(${_name} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${runs};GTEST_SHARD_INDEX=${_shard}"
      ${labels})
  endforeach()
endfunction()

# sv_shared_libraries(<out> <targets...>): our shared libraries the targets load, directly or
# through each other. A file made at build time by one of our programs depends on these too: a
# program is not relinked when only a shared library it loads changes, so depending on the
# program alone would keep a file made by the old code.
function(sv_shared_libraries out)
  set(_found)
  set(_todo ${ARGN})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET ${_t} OR _t IN_LIST _found)
      continue()
    endif()
    get_target_property(_type ${_t} TYPE)
    get_target_property(_imported ${_t} IMPORTED)
    if(_imported)
      continue()
    endif()
    list(APPEND _found ${_t})
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_t} LINK_LIBRARIES)
      if(_links)
        list(APPEND _todo ${_links})
      endif()
    endif()
    get_target_property(_ilinks ${_t} INTERFACE_LINK_LIBRARIES)
    if(_ilinks)
      list(APPEND _todo ${_ilinks})
    endif()
  endwhile()
  set(_shared)
  foreach(_t ${_found})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
      list(APPEND _shared ${_t})
    endif()
  endforeach()
  set(${out} ${_shared} PARENT_SCOPE)
endfunction()

# sv_test_sample_city(<test target> <model file> SEED <n> DEFINE <macro>): the sample city that
# make_sample_city makes with that seed, made once per build for a test program (making it takes
# seconds under the sanitizers), which finds its path under <macro>; each test works on a copy.
# The rule that makes it is written once every folder is read, when the program and the
# libraries it loads are all known.
function(sv_test_sample_city target model)
  cmake_parse_arguments(_arg "" "SEED;DEFINE" "" ${ARGN})
  target_compile_definitions(${target} PRIVATE ${_arg_DEFINE}="${model}")
  set_property(GLOBAL APPEND PROPERTY SV_TEST_SAMPLE_CITIES
                                     "${target}|${model}|${_arg_SEED}|${_arg_DEFINE}")
endfunction()

function(_sv_test_sample_city_rules)
  get_property(_requests GLOBAL PROPERTY SV_TEST_SAMPLE_CITIES)
  if(NOT _requests OR NOT TARGET make_sample_city)
    return()
  endif()
  sv_shared_libraries(_libs make_sample_city)
  foreach(_request ${_requests})
    string(REPLACE "|" ";" _fields "${_request}")
    list(GET _fields 0 target)
    list(GET _fields 1 model)
    list(GET _fields 2 seed)
    list(GET _fields 3 define)
    get_filename_component(_dir ${model} DIRECTORY)
    add_custom_command(
      OUTPUT ${model}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${_dir}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
      COMMAND $<TARGET_FILE:make_sample_city> ${model} --seed ${seed}
      DEPENDS make_sample_city ${_libs}
      VERBATIM)
    add_custom_target(${target}_${define} DEPENDS ${model})
    sv_test_needs(${target} ${target}_${define})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _sv_test_sample_city_rules)

# ---------------------------------------------------------------------------------------------
# Enforcement of the layering table, once every folder is read (links and include paths may be
# added to a target after it was made).

# The floors must rise along every allowed link; that also keeps the table free of cycles.
function(_sv_layering_validate)
  get_property(_layers GLOBAL PROPERTY SV_LAYERS)
  foreach(_name ${_layers})
    get_property(_floor GLOBAL PROPERTY SV_LAYER_FLOOR_${_name})
    if(NOT _floor MATCHES "^([0-9]+|top)$")
      message(FATAL_ERROR "Layering table: the floor of ${_name} is \"${_floor}\" "
                          "(a number or \"top\")")
    endif()
    get_property(_links GLOBAL PROPERTY SV_LAYER_LINKS_${_name})
    foreach(_to ${_links})
      if(NOT _to IN_LIST _layers)
        message(FATAL_ERROR "Layering table: ${_name} may link ${_to}, which has no line")
      endif()
      get_property(_to_floor GLOBAL PROPERTY SV_LAYER_FLOOR_${_to})
      if(_to_floor STREQUAL "top" OR (NOT _floor STREQUAL "top" AND
                                      NOT _to_floor LESS _floor))
        message(FATAL_ERROR "Layering table: ${_name} (floor ${_floor}) may link ${_to} "
                            "(floor ${_to_floor}); links go to lower floors only")
      endif()
    endforeach()
  endforeach()
endfunction()

# Everything <name> may link, directly or through the libraries it may link.
function(_sv_layer_closure name out)
  set(_seen)
  set(_todo ${name})
  while(_todo)
    list(POP_FRONT _todo _n)
    get_property(_links GLOBAL PROPERTY SV_LAYER_LINKS_${_n})
    foreach(_l ${_links})
      if(NOT _l IN_LIST _seen)
        list(APPEND _seen ${_l})
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

function(_sv_layering_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _sv_layering_targets(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# True when <path> is <dir> or lies below it.
function(_sv_path_under path dir out)
  string(FIND "${path}/" "${dir}/" _pos)
  if(_pos EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The libraries of the table that exist as targets (programs left out).
function(_sv_layer_libraries out)
  get_property(_layers GLOBAL PROPERTY SV_LAYERS)
  set(_libs)
  foreach(_name ${_layers})
    if(TARGET ${_name})
      get_target_property(_type ${_name} TYPE)
      if(NOT _type STREQUAL "EXECUTABLE")
        list(APPEND _libs ${_name})
      endif()
    endif()
  endforeach()
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# The libraries of the table whose folder (source or build) holds <path> most closely.
function(_sv_layer_owners path out)
  _sv_layer_libraries(_libraries)
  set(_best -1)
  set(_owners)
  foreach(_name ${_libraries})
    get_target_property(_src ${_name} SOURCE_DIR)
    get_target_property(_bin ${_name} BINARY_DIR)
    foreach(_dir ${_src} ${_bin})
      _sv_path_under("${path}" "${_dir}" _under)
      if(_under)
        string(LENGTH "${_dir}" _len)
        if(_len GREATER _best)
          set(_best ${_len})
          set(_owners ${_name})
        elseif(_len EQUAL _best AND NOT _name IN_LIST _owners)
          list(APPEND _owners ${_name})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} ${_owners} PARENT_SCOPE)
endfunction()

# What <target> may link, in <out>, and how to name it in a message, in <who>. <out> is
# "NOLINE" for a library or program of ours that the table does not know.
function(_sv_layer_rule target out who)
  get_property(_layers GLOBAL PROPERTY SV_LAYERS)
  get_target_property(_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_dir})
  set(_allowed)
  set(_owner)
  set(_known FALSE)
  if(target IN_LIST _layers)
    get_property(_allowed GLOBAL PROPERTY SV_LAYER_LINKS_${target})
    set(_known TRUE)
  endif()
  if(_rel MATCHES "(^|/)tests(/|$)")
    _sv_layer_owners(${_dir} _owner)
  elseif(_rel MATCHES "^bench(/|$)" AND target MATCHES "^(.+)_bench$" AND
         CMAKE_MATCH_1 IN_LIST _layers)
    set(_owner ${CMAKE_MATCH_1})
  elseif(NOT _known)
    set(${out} NOLINE PARENT_SCOPE)
    set(${who} "${target} (in ${_rel})" PARENT_SCOPE)
    return()
  endif()
  if(_owner)
    # A test or benchmark of a library: that library and what it may link.
    foreach(_o ${_owner})
      _sv_layer_closure(${_o} _closure)
      list(APPEND _allowed ${_o} ${_closure})
    endforeach()
    list(JOIN _owner "/" _of)
    set(${who} "${target} (a test or benchmark of ${_of})" PARENT_SCOPE)
  else()
    set(${who} "${target}" PARENT_SCOPE)
  endif()
  list(REMOVE_DUPLICATES _allowed)
  set(${out} ${_allowed} PARENT_SCOPE)
endfunction()

# The names of the table among link items (generator expressions included).
function(_sv_layer_link_names items out)
  get_property(_layers GLOBAL PROPERTY SV_LAYERS)
  set(_names)
  foreach(_item ${items})
    if(_item MATCHES "^::@")
      continue() # marks items linked from another folder
    endif()
    if(_item MATCHES "\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+" _tokens "${_item}")
    else()
      set(_tokens ${_item})
    endif()
    foreach(_t ${_tokens})
      if(_t IN_LIST _layers)
        list(APPEND _names ${_t})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _names)
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# A JSON string of <text> (paths and names: no control characters).
function(_sv_json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The entry of <target> in the manifest the include check reads: who it is, what it may take
# headers of, the folder of its sources, and (evaluated when the build files are written) its
# sources and its whole include path, what it gets through the libraries it links included.
function(_sv_include_manifest_entry target who allowed out)
  get_target_property(_type ${target} TYPE)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_incprop INCLUDE_DIRECTORIES)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    set(_incprop INTERFACE_INCLUDE_DIRECTORIES)
  endif()
  _sv_json_string("${target}" _name)
  _sv_json_string("${who}" _who)
  list(JOIN allowed " " _allowed)
  _sv_json_string("${_allowed}" _allowed)
  _sv_json_string("${_dir}" _src)
  set(${out} "{\"name\": ${_name}, \"who\": ${_who}, \"allowed\": ${_allowed}, \"dir\": ${_src}, \"sources\": \"$<TARGET_PROPERTY:${target},SOURCES>\", \"include\": \"$<TARGET_PROPERTY:${target},${_incprop}>\"}" PARENT_SCOPE)
endfunction()

# The manifest of the include check (cmake/tests/IncludeCheck.py): the libraries of the table
# with the folders that hold their headers, and every target with its rule.
function(_sv_write_include_manifest entries)
  _sv_layer_libraries(_libraries)
  set(_libs)
  foreach(_name ${_libraries})
    get_target_property(_src ${_name} SOURCE_DIR)
    get_target_property(_bin ${_name} BINARY_DIR)
    _sv_json_string("${_name}" _n)
    _sv_json_string("${_src}" _s)
    _sv_json_string("${_bin}" _b)
    list(APPEND _libs "{\"name\": ${_n}, \"dirs\": [${_s}, ${_b}]}")
  endforeach()
  list(JOIN _libs ",\n  " _libs_text)
  list(JOIN entries ",\n  " _targets_text)
  _sv_json_string("${CMAKE_SOURCE_DIR}" _root)
  _sv_sublayer_manifest(_floors_text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/LayeringIncludes.json CONTENT
       "{\"root\": ${_root},\n \"libraries\": [\n  ${_libs_text}],\n \"floors\": [\n  ${_floors_text}],\n \"targets\": [\n  ${_targets_text}]}\n")
endfunction()

# The floors of the sv_sublayer lines for the manifest: per library its source folder and each
# floor's number, name and patterns.
function(_sv_sublayer_manifest out)
  get_property(_libraries GLOBAL PROPERTY SV_SUBLAYER_LIBRARIES)
  set(_items)
  foreach(_library ${_libraries})
    if(NOT TARGET ${_library})
      continue() # not built here (a scratch project of the layering test)
    endif()
    get_target_property(_src ${_library} SOURCE_DIR)
    get_property(_floors GLOBAL PROPERTY SV_SUBLAYER_FLOORS_${_library})
    set(_floor_items)
    foreach(_entry ${_floors})
      string(REPLACE ":" ";" _pair "${_entry}")
      list(GET _pair 0 _n)
      list(GET _pair 1 _name)
      get_property(_patterns GLOBAL PROPERTY SV_SUBLAYER_PATTERNS_${_library}_${_n})
      set(_pattern_items)
      foreach(_p ${_patterns})
        _sv_json_string("${_p}" _pj)
        list(APPEND _pattern_items ${_pj})
      endforeach()
      list(JOIN _pattern_items ", " _patterns_text)
      _sv_json_string("${_name}" _nj)
      list(APPEND _floor_items
           "{\"floor\": ${_n}, \"name\": ${_nj}, \"patterns\": [${_patterns_text}]}")
    endforeach()
    list(JOIN _floor_items ",\n    " _floors_text)
    _sv_json_string("${_library}" _lj)
    _sv_json_string("${_src}" _sj)
    list(APPEND _items "{\"library\": ${_lj}, \"dir\": ${_sj}, \"floors\": [\n    ${_floors_text}]}")
  endforeach()
  list(JOIN _items ",\n  " _text)
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

function(_sv_check_layering)
  _sv_layering_validate()
  _sv_layering_targets(${CMAKE_SOURCE_DIR} _targets)
  set(_manifest)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "UTILITY")
      continue()
    endif()
    _sv_layer_rule(${_t} _allowed _who)
    if(_allowed STREQUAL "NOLINE")
      message(SEND_ERROR "Layering: ${_who} has no line in the layering table of "
                         "cmake/Stratavo.cmake; add one with its floor and the libraries it may "
                         "link")
      continue()
    endif()
    _sv_include_manifest_entry(${_t} "${_who}" "${_allowed}" _entry)
    list(APPEND _manifest "${_entry}")
    list(JOIN _allowed " " _allowed_text)
    if(NOT _allowed_text)
      set(_allowed_text "nothing of ours")
    endif()
    set(_links)
    foreach(_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_v ${_t} ${_prop})
      if(_v)
        list(APPEND _links ${_v})
      endif()
    endforeach()
    _sv_layer_link_names("${_links}" _names)
    foreach(_n ${_names})
      if(NOT _n STREQUAL _t AND NOT _n IN_LIST _allowed)
        message(SEND_ERROR "Layering: ${_who} may not link ${_n}. The layering table "
                           "(cmake/Stratavo.cmake) lets ${_t} link: ${_allowed_text}")
      endif()
    endforeach()
    set(_dirs)
    foreach(_prop INTERFACE_INCLUDE_DIRECTORIES INCLUDE_DIRECTORIES)
      get_target_property(_v ${_t} ${_prop})
      if(_v)
        list(APPEND _dirs ${_v})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _dirs)
    foreach(_d ${_dirs})
      if(_d MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
        set(_d ${CMAKE_MATCH_1})
      elseif(_d MATCHES "\\$<")
        continue()
      endif()
      _sv_layer_owners(${_d} _owners)
      if(NOT _owners OR _t IN_LIST _owners)
        continue()
      endif()
      set(_ok FALSE)
      foreach(_o ${_owners})
        if(_o IN_LIST _allowed)
          set(_ok TRUE)
        endif()
      endforeach()
      if(NOT _ok)
        list(JOIN _owners "/" _of)
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_d})
        message(SEND_ERROR "Layering: ${_who} may not take the headers of ${_of} "
                           "(include path ${_rel}). The layering table "
                           "(cmake/Stratavo.cmake) lets ${_t} link: ${_allowed_text}")
      endif()
    endforeach()
  endforeach()
  _sv_write_include_manifest("${_manifest}")
endfunction()

_sv_layering_validate()
# Run after every folder, and after any call another folder deferred to the same point.
function(_sv_defer_check_layering)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _sv_check_layering)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _sv_defer_check_layering)

# ---------------------------------------------------------------------------------------------
# moc's include path. moc reads every header an #include names that it can find on its include
# path, and CMake hands it the compiler's own folders as well (the standard library,
# /usr/include), so each header's run parsed much of libstdc++ and of the outside libraries
# again: a framework header took seconds to moc, and the framework's hundred took about as long
# as a third of its compile. What moc takes from the headers it includes is which classes derive
# from QObject (for the metatypes of signal and slot arguments), and those are ours and Qt's. So
# every target with AUTOMOC runs moc through a wrapper that passes on only the include folders
# of the source tree, the build tree and Qt; the generated code is the same, byte for byte.
# The wrapper's template lies beside this file, wherever the including project is.
set_property(GLOBAL PROPERTY SV_MOC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/MocProjectIncludes.sh.in")
function(_sv_moc_project_includes)
  find_package(Qt5 5.15 QUIET COMPONENTS Core)
  if(NOT TARGET Qt5::moc OR NOT TARGET Qt5::Core)
    return()
  endif()
  get_target_property(SV_MOC_EXECUTABLE Qt5::moc IMPORTED_LOCATION)
  get_target_property(_qt_includes Qt5::Core INTERFACE_INCLUDE_DIRECTORIES)
  # The folders as moc is given them: normalised, without a closing slash.
  set(SV_MOC_QT_HEADERS)
  set(SV_MOC_QT_SPEC)
  foreach(_dir ${_qt_includes})
    cmake_path(SET _dir NORMALIZE "${_dir}")
    string(REGEX REPLACE "(.)/$" "\\1" _dir "${_dir}")
    if(_dir MATCHES "/mkspecs/")
      set(SV_MOC_QT_SPEC "${_dir}")
    elseif(NOT SV_MOC_QT_HEADERS)
      set(SV_MOC_QT_HEADERS "${_dir}")
    endif()
  endforeach()
  if(NOT SV_MOC_QT_HEADERS OR NOT SV_MOC_QT_SPEC)
    message(FATAL_ERROR "Qt's header folders were not found for moc: ${_qt_includes}")
  endif()
  set(SV_MOC_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
  set(SV_MOC_BINARY_DIR "${CMAKE_BINARY_DIR}")
  set(_wrapper "${CMAKE_BINARY_DIR}/cmake/moc-project-includes.sh")
  get_property(_template GLOBAL PROPERTY SV_MOC_TEMPLATE)
  configure_file("${_template}" "${_wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  _sv_layering_targets(${CMAKE_SOURCE_DIR} _targets)
  foreach(_target ${_targets})
    get_target_property(_automoc ${_target} AUTOMOC)
    if(_automoc)
      set_target_properties(${_target} PROPERTIES AUTOMOC_EXECUTABLE "${_wrapper}")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _sv_moc_project_includes)
