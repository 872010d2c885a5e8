// MetafileImagePlugin: the image handler and plugin of MetafileImage.h.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

namespace plat {

class TMetafileImageHandler final : public QImageIOHandler {
 public:
  // Whether the device's next bytes start a metafile; Format gets its name.
  static bool CanRead(QIODevice* Device, QByteArray* Format = nullptr);

  bool canRead() const override;
  bool read(QImage* Image) override;
  QVariant option(ImageOption Option) const override;
  void setOption(ImageOption Option, const QVariant& Value) override;
  bool supportsOption(ImageOption Option) const override;

 private:
  QByteArray Peek() const;
  QSize FScaledSize;
};

class TMetafileImagePlugin final : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "MetafileImage.json")

 public:
  Capabilities capabilities(QIODevice* Device, const QByteArray& Format) const override;
  QImageIOHandler* create(QIODevice* Device, const QByteArray& Format = QByteArray()) const override;
};

}  // namespace plat
