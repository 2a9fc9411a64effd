<?xml version="1.0" encoding="UTF-8" ?>
<?xml-stylesheet type="text/xsl" href="View.xsl"?>
  <ArbelDoc>
    <k n="x" type="1"/>
  </ArbelDoc>
