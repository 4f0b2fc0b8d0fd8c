# Sources of the shared library, by subsystem folder. Listed by hand so that a
# stray file never slips into the build.
set(VORN_LIBRARY_SOURCES
  # mesh data model and normals
  mesh/library_info.cpp
  mesh/mesh_records.cpp
  mesh/mesh_map_records.cpp
  mesh/channel_storage.cpp
  mesh/mesh_lifecycle.cpp
  mesh/mesh_interfaces.cpp
  mesh/mesh_invalidate.cpp
  mesh/mesh_arrays.cpp
  mesh/mesh_materials.cpp
  mesh/mesh_flags.cpp
  mesh/mesh_debug_print.cpp
  mesh/mesh_bbox.cpp
  mesh/mesh_maps.cpp
  mesh/vertex_data.cpp
  mesh/normal_generator.cpp
  mesh/parallel_loops.cpp
  mesh/vertex_corners.cpp
  mesh/render_normals.cpp
  mesh/mesh_normal_spec.cpp
  mesh/mesh_normal_spec_compute.cpp
  mesh/mesh_normal_spec_io.cpp
  mesh/mesh_normal_spec_display.cpp
  mesh/mesh_normal_spec_checks.cpp
  mesh/face_data.cpp
  mesh/mesh_velocity.cpp
  mesh/mesh_io.cpp
  # topology
  topology/adj_edge_list.cpp
  topology/adj_face_list.cpp
  topology/face_clusters.cpp
  topology/face_geometry.cpp
  topology/butterfly.cpp
  topology/cluster_geometry.cpp
  topology/distances.cpp
  topology/selection_converter.cpp
  topology/auto_smooth.cpp
  topology/mesh_temp_data.cpp
  topology/mesh_deletion.cpp
  topology/mesh_topology_queries.cpp
  topology/combine_meshes.cpp
  topology/triangle_data.cpp
  topology/edge_list.cpp
  topology/weld_collinear.cpp
  topology/mesh_optimize.cpp
  topology/uvw_mapping.cpp
  topology/mapping_polygons.cpp
  topology/polygon_mapping.cpp
  # mesh deltas
  delta/delta_records.cpp
  delta/map_delta.cpp
  delta/mesh_delta.cpp
  delta/delta_index_spaces.cpp
  delta/delta_tables.cpp
  delta/delta_vertex_recorders.cpp
  delta/delta_face_recorders.cpp
  delta/delta_channels.cpp
  delta/face_normal_index_map.cpp
  delta/delta_apply.cpp
  delta/delta_compose.cpp
  delta/delta_queries.cpp
  delta/delta_io.cpp
  # editing operations
  editops/delete_ops.cpp
  editops/polygon_ops.cpp
  editops/attribute_ops.cpp
  editops/channel_value_ops.cpp
  editops/mesh_edit_members.cpp
  editops/chamfer_ops.cpp
  editops/attach_clone_ops.cpp
  editops/weld_ops.cpp
  editops/facing_ops.cpp
  editops/explode_ops.cpp
  editops/cut_ops.cpp
  editops/slice_ops.cpp
  editops/extrude_ops.cpp
  editops/tessellate_ops.cpp
  editops/divide_ops.cpp
  # boolean
  boolean/bool_containers.cpp
  boolean/bool_geometry.cpp
  boolean/bool_engine.cpp
  boolean/bool_pair_search.cpp
  boolean/bool_split.cpp
  boolean/bool_intersect.cpp
  boolean/bool_classify.cpp
  boolean/bool_front_end.cpp
  # legacy display
  legacy_display/hardware_mesh.cpp
  legacy_display/mesh_helper_thread.cpp
  legacy_display/space_accel.cpp
  legacy_display/strips.cpp
  legacy_display/sub_obj_hit_list.cpp
  # render items
  render_items/mesh_display.cpp
  render_items/backface_wireframe.cpp
  # diagnostics
  diagnostics/mesh_validator.cpp
  diagnostics/validator_texts.cpp
  diagnostics/validator_repair.cpp
)
list(TRANSFORM VORN_LIBRARY_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
