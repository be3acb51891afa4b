# The library's sources, relative to this folder: the one list that the
# normal build and the fuzzing build (tests/kktdriver/fuzz) both compile.
set(KKTDRIVER_CORE_SOURCES
  ng_tools/logging.h ng_tools/logging.cpp
  ng_tools/numparse.h ng_tools/numparse.cpp
  ng_tools/iolayer.h ng_tools/iolayer.cpp
  ng_tools/asiolayer.h ng_tools/asiolayer.cpp
  ng_tools/resolve.h ng_tools/resolve.cpp
  ng_tools/serialio.h ng_tools/serialio.cpp
  ng_tools/tcpsocketio.h ng_tools/tcpsocketio.cpp
  ng_tools/sslsocketio.h ng_tools/sslsocketio.cpp
  ng_tools/stubiolayer.h ng_tools/stubiolayer.cpp
  ng_tools/iofactory.h ng_tools/iofactory.cpp
  tarnek/factorypasswords.h tarnek/factorypasswords.cpp
  tarnek/messages.h tarnek/messages.cpp
  tarnek/classiclog.h tarnek/classiclog.cpp
  tarnek/codepages.h tarnek/codepages.cpp
  tarnek/exceptions.h tarnek/exceptions.cpp
  tarnek/bytestream.h tarnek/bytestream.cpp
  tarnek/responses.h tarnek/responses.cpp
  tarnek/commands.h tarnek/commands.cpp
  tarnek/tlv.h tarnek/tlv.cpp
  tarnek/protocol.h tarnek/protocol.cpp
  tarnek/protocolv1.h tarnek/protocolv1.cpp
  tarnek/protocolv2.h tarnek/protocolv2.cpp
  tarnek/protocolsettings.h tarnek/protocolsettings.cpp
  tarnek/nativefiscalprinter.h tarnek/nativefiscalprinter.cpp
  tarnek/devicecontext.h tarnek/devicecontext.cpp
  tarnek/deviceproperties.h tarnek/deviceproperties.cpp
  tarnek/devicetables.h tarnek/devicetables.cpp
  tarnek/fdosenderservice.h tarnek/fdosenderservice.cpp
  tarnek/velkorfiscalprinter.h tarnek/velkorfiscalprinter.cpp
  tarnek/devicediscoverer.h tarnek/devicediscoverer.cpp
  dapi/dapi.h dapi/dapi_internal.h
  dapi/dapi_context.cpp dapi/dapi_exchange.cpp dapi/dapi_interpreter.cpp
  classic_interface/classic_interface.h classic_interface/classic_interface.cpp
  classic_interface/property.h classic_interface/propertylist.h classic_interface/accessorlist.h
  classic_interface/impl.h classic_interface/impl.cpp classic_interface/calllogger.h
  classic_interface/connection.cpp classic_interface/status.cpp classic_interface/printing.cpp
  classic_interface/session.cpp classic_interface/receipt.cpp classic_interface/tags.cpp
  classic_interface/tables.cpp classic_interface/marking.cpp
  json_tasks/japi.h json_tasks/dispatch.cpp json_tasks/readers.cpp json_tasks/infotasks.cpp
  json_tasks/tablewriters.cpp json_tasks/markingtasks.cpp json_tasks/requisites.cpp json_tasks/pictures.cpp
  json_tasks/documentitems.cpp json_tasks/positionitem.cpp
  json_tasks/shifttasks.cpp json_tasks/receipttasks.cpp json_tasks/settlement.cpp
)
